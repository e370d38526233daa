#include "util/xml_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "util/format.h"
#include "util/strings.h"

namespace tw {
namespace {

// Fills the records of the targets from the events of one parse.
//
// Each record being filled is a context: the target's record at the root element, a sub-record
// or a new list item at the element its field matched. An open element holds the positions in
// the path trees that it reached (a context and a node), the fields that read it once it ends,
// and the contexts that start at it: at its end tag the fields read its text, then the list
// items made there join their lists, innermost first.
class RecordFiller : public XmlEventHandler {
 public:
  explicit RecordFiller(const std::vector<XmlRecordTarget>& targets)
      : targets_(targets), errors_(targets.size()) {}

  void StartElement(std::string_view name, const char* const* attributes, int line) override {
    ++seq_;
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& frame = frames_[depth_];
    frame.Clear();
    frame.seq = seq_;
    std::string_view local = XmlLocalName(name);
    if (depth_ == 0) {
      for (size_t t = 0; t < targets_.size(); ++t) {
        auto context = std::make_unique<Context>();
        context->binding = targets_[t].binding;
        context->record = targets_[t].record;
        context->target = t;
        Context* c = context.get();
        frame.contexts.push_back(std::move(context));
        Enter(frame, c, 0);
      }
    } else {
      const Frame& parent = frames_[depth_ - 1];
      for (const auto& [context, node] : parent.positions) {
        int child = context->binding->Child(node, local);
        if (child >= 0) Enter(frame, context, child);
        int any = context->binding->node(node).any;
        if (any >= 0) Enter(frame, context, any);
      }
    }
    if (!frame.reads.empty()) {
      XmlElement& element = frame.element;
      element.name.assign(name);
      element.local.assign(local);
      element.line = line;
      element.text.clear();
      element.attributes.clear();
      for (const char* const* a = attributes; a[0] != nullptr; a += 2) {
        XmlAttribute attribute;
        attribute.name = a[0];
        attribute.local = XmlLocalName(attribute.name);
        attribute.value = a[1];
        element.attributes.push_back(std::move(attribute));
      }
    }
    ++depth_;
  }

  void EndElement() override {
    if (depth_ == 0) return;
    Frame& frame = frames_[--depth_];
    for (const auto& [context, field] : frame.reads) {
      Status status = context->binding->field(field).apply(frame.element, context->record);
      if (!status.ok()) Fail(context, field, frame.seq, status.error());
    }
    for (auto it = frame.contexts.rbegin(); it != frame.contexts.rend(); ++it) {
      Context& context = **it;
      if (context.item) {
        context.parent->binding->field(context.field)
            .sub.append_item(context.parent->record, context.item.get());
      }
    }
    frame.Clear();
  }

  void CharacterData(std::string_view text) override {
    if (depth_ == 0) return;
    Frame& frame = frames_[depth_ - 1];
    if (!frame.reads.empty()) frame.element.text.append(text);
  }

  // The status of each target.
  std::vector<Status> Statuses() const {
    std::vector<Status> out;
    for (const auto& e : errors_) {
      if (e) {
        out.emplace_back(e->error);
      } else {
        out.emplace_back();
      }
    }
    return out;
  }

 private:
  struct Context {
    const XmlBinding* binding = nullptr;
    void* record = nullptr;
    // A list item, owned here until its element ends.
    std::shared_ptr<void> item;
    // Where the context comes from: the context and field that made it and the element's
    // number in document order (none for a target's own context).
    const Context* parent = nullptr;
    int field = -1;
    uint64_t seq = 0;
    size_t target = 0;
  };

  struct Frame {
    std::vector<std::pair<Context*, int>> positions;  // path nodes with steps below them
    std::vector<std::pair<Context*, int>> reads;      // fields that read this element
    std::vector<std::unique_ptr<Context>> contexts;   // contexts that start here
    XmlElement element;                               // kept only when a field reads it
    uint64_t seq = 0;                                 // the element's number in document order

    void Clear() {
      positions.clear();
      reads.clear();
      contexts.clear();
    }
  };

  // The first error of a target in binding order: the fault's place as a list of (field,
  // element number) pairs from the target's record down, compared in order.
  struct FirstError {
    std::vector<std::pair<int, uint64_t>> place;
    Error error;
  };

  void Enter(Frame& frame, Context* context, int node_index) {
    const XmlBinding::Node& node = context->binding->node(node_index);
    if (!node.children.empty() || node.any >= 0) frame.positions.emplace_back(context, node_index);
    for (int f : node.fields) {
      const XmlBinding::Field& field = context->binding->field(f);
      if (field.apply) {
        frame.reads.emplace_back(context, f);
        continue;
      }
      auto sub = std::make_unique<Context>();
      sub->binding = field.sub.binding.get();
      if (field.sub.member) {
        sub->record = field.sub.member(context->record);
      } else {
        sub->item = field.sub.make_item();
        sub->record = sub->item.get();
      }
      sub->parent = context;
      sub->field = f;
      sub->seq = seq_;
      sub->target = context->target;
      Context* c = sub.get();
      frame.contexts.push_back(std::move(sub));
      Enter(frame, c, 0);
    }
  }

  void Fail(const Context* context, int field, uint64_t seq, const Error& error) {
    std::vector<std::pair<int, uint64_t>> place{{field, seq}};
    for (const Context* c = context; c->parent != nullptr; c = c->parent) {
      place.emplace_back(c->field, c->seq);
    }
    std::reverse(place.begin(), place.end());
    std::optional<FirstError>& first = errors_[context->target];
    if (!first || place < first->place) first = FirstError{std::move(place), error};
  }

  const std::vector<XmlRecordTarget>& targets_;
  std::vector<std::optional<FirstError>> errors_;
  std::vector<Frame> frames_;  // frames_[0 .. depth_): the open elements, reused
  size_t depth_ = 0;
  uint64_t seq_ = 0;  // start tags seen
};

}  // namespace

std::vector<std::string> SplitXmlPath(std::string_view path) {
  std::vector<std::string> steps;
  if (path.empty()) return steps;
  size_t start = 0;
  while (true) {
    size_t gt = path.find('>', start);
    steps.emplace_back(path.substr(start, gt == std::string_view::npos ? path.npos : gt - start));
    if (gt == std::string_view::npos) break;
    start = gt + 1;
  }
  return steps;
}

void XmlBinding::AddField(std::string_view path, Field field) {
  int node = 0;
  for (const std::string& step : SplitXmlPath(path)) {
    int next = -1;
    if (step == "*") {
      next = nodes_[static_cast<size_t>(node)].any;
    } else {
      for (const auto& [name, index] : nodes_[static_cast<size_t>(node)].children) {
        if (name == step) next = index;
      }
    }
    if (next < 0) {
      next = static_cast<int>(nodes_.size());
      nodes_.emplace_back();
      Node& parent = nodes_[static_cast<size_t>(node)];
      if (step == "*") {
        parent.any = next;
      } else {
        parent.children.emplace_back(step, next);
      }
    }
    node = next;
  }
  nodes_[static_cast<size_t>(node)].fields.push_back(static_cast<int>(fields_.size()));
  fields_.push_back(std::move(field));
}

int XmlBinding::Child(int node, std::string_view local) const {
  for (const auto& [name, index] : nodes_[static_cast<size_t>(node)].children) {
    if (name == local) return index;
  }
  return -1;
}

std::vector<Status> FillXmlRecords(const XmlDecoder& decoder,
                                   const std::vector<XmlRecordTarget>& targets) {
  RecordFiller filler(targets);
  Status parsed = decoder.Parse(filler);
  if (!parsed.ok()) return std::vector<Status>(targets.size(), parsed);
  return filler.Statuses();
}

Result<int64_t> ParseXmlInt(const XmlElement& element, int64_t min, int64_t max) {
  std::string_view s = TrimXmlSpace(element.text);
  if (s.empty()) return int64_t{0};
  std::string digits(s);
  size_t i = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  bool ok = i < digits.size();
  for (size_t k = i; k < digits.size(); ++k) ok = ok && digits[k] >= '0' && digits[k] <= '9';
  if (ok) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno != ERANGE && v >= min && v <= max) return static_cast<int64_t>(v);
    return Errorf("XML value error on line %d: element %q: %q is out of range", element.line,
                  element.local, digits);
  }
  return Errorf("XML value error on line %d: element %q: %q is not an integer", element.line,
                element.local, digits);
}

Result<bool> ParseXmlBool(const XmlElement& element) {
  std::string_view s = TrimXmlSpace(element.text);
  if (s.empty()) return false;
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return Errorf("XML value error on line %d: element %q: %q is not a boolean", element.line,
                element.local, std::string(s));
}

}  // namespace tw
