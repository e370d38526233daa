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
    frame.Seq = seq_;
    std::string_view local = XmlLocalName(name);
    if (depth_ == 0) {
      for (size_t t = 0; t < targets_.size(); ++t) {
        auto context = std::make_unique<Context>();
        context->Binding = targets_[t].Binding;
        context->Record = targets_[t].Record;
        context->Target = t;
        Context* c = context.get();
        frame.Contexts.push_back(std::move(context));
        Enter(frame, c, 0);
      }
    } else {
      const Frame& parent = frames_[depth_ - 1];
      for (const auto& [context, node] : parent.Positions) {
        int child = context->Binding->Child(node, local);
        if (child >= 0) Enter(frame, context, child);
        int any = context->Binding->node(node).Any;
        if (any >= 0) Enter(frame, context, any);
      }
    }
    if (!frame.Reads.empty()) {
      XmlElement& element = frame.Element;
      element.Name.assign(name);
      element.Local.assign(local);
      element.Line = line;
      element.Text.clear();
      element.Attributes.clear();
      for (const char* const* a = attributes; a[0] != nullptr; a += 2) {
        XmlAttribute attribute;
        attribute.Name = a[0];
        attribute.Local = XmlLocalName(attribute.Name);
        attribute.Value = a[1];
        element.Attributes.push_back(std::move(attribute));
      }
    }
    ++depth_;
  }

  void EndElement() override {
    if (depth_ == 0) return;
    Frame& frame = frames_[--depth_];
    for (const auto& [context, field] : frame.Reads) {
      Status status = context->Binding->field(field).Read(frame.Element, context->Record);
      if (!status.ok()) Fail(context, field, frame.Seq, status.error());
    }
    for (auto it = frame.Contexts.rbegin(); it != frame.Contexts.rend(); ++it) {
      Context& context = **it;
      if (context.Item) {
        context.Parent->Binding->field(context.Field)
            .Sub.AppendItem(context.Parent->Record, context.Item.get());
      }
    }
    frame.Clear();
  }

  void CharacterData(std::string_view text) override {
    if (depth_ == 0) return;
    Frame& frame = frames_[depth_ - 1];
    if (!frame.Reads.empty()) frame.Element.Text.append(text);
  }

  // The status of each target.
  std::vector<Status> Statuses() const {
    std::vector<Status> out;
    for (const auto& e : errors_) {
      if (e) {
        out.emplace_back(e->Found);
      } else {
        out.emplace_back();
      }
    }
    return out;
  }

 private:
  struct Context {
    const XmlBinding* Binding = nullptr;
    void* Record = nullptr;
    // A list item, owned here until its element ends.
    std::shared_ptr<void> Item;
    // Where the context comes from: the context and field that made it and the element's
    // number in document order (none for a target's own context).
    const Context* Parent = nullptr;
    int Field = -1;
    uint64_t Seq = 0;
    size_t Target = 0;
  };

  struct Frame {
    std::vector<std::pair<Context*, int>> Positions;  // path nodes with steps below them
    std::vector<std::pair<Context*, int>> Reads;      // fields that read this element
    std::vector<std::unique_ptr<Context>> Contexts;   // contexts that start here
    XmlElement Element;                               // kept only when a field reads it
    uint64_t Seq = 0;                                 // the element's number in document order

    void Clear() {
      Positions.clear();
      Reads.clear();
      Contexts.clear();
    }
  };

  // The first error of a target in binding order: the fault's place as a list of (field,
  // element number) pairs from the target's record down, compared in order.
  struct FirstError {
    std::vector<std::pair<int, uint64_t>> Place;
    Error Found;
  };

  void Enter(Frame& frame, Context* context, int node_index) {
    const XmlBinding::Node& node = context->Binding->node(node_index);
    if (!node.Children.empty() || node.Any >= 0) frame.Positions.emplace_back(context, node_index);
    for (int f : node.Fields) {
      const XmlBinding::Field& field = context->Binding->field(f);
      if (field.Read) {
        frame.Reads.emplace_back(context, f);
        continue;
      }
      auto sub = std::make_unique<Context>();
      sub->Binding = field.Sub.Binding.get();
      if (field.Sub.Member) {
        sub->Record = field.Sub.Member(context->Record);
      } else {
        sub->Item = field.Sub.MakeItem();
        sub->Record = sub->Item.get();
      }
      sub->Parent = context;
      sub->Field = f;
      sub->Seq = seq_;
      sub->Target = context->Target;
      Context* c = sub.get();
      frame.Contexts.push_back(std::move(sub));
      Enter(frame, c, 0);
    }
  }

  void Fail(const Context* context, int field, uint64_t seq, const Error& error) {
    std::vector<std::pair<int, uint64_t>> place{{field, seq}};
    for (const Context* c = context; c->Parent != nullptr; c = c->Parent) {
      place.emplace_back(c->Field, c->Seq);
    }
    std::reverse(place.begin(), place.end());
    std::optional<FirstError>& first = errors_[context->Target];
    if (!first || place < first->Place) first = FirstError{std::move(place), error};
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
      next = nodes_[static_cast<size_t>(node)].Any;
    } else {
      for (const auto& [name, index] : nodes_[static_cast<size_t>(node)].Children) {
        if (name == step) next = index;
      }
    }
    if (next < 0) {
      next = static_cast<int>(nodes_.size());
      nodes_.emplace_back();
      Node& parent = nodes_[static_cast<size_t>(node)];
      if (step == "*") {
        parent.Any = next;
      } else {
        parent.Children.emplace_back(step, next);
      }
    }
    node = next;
  }
  nodes_[static_cast<size_t>(node)].Fields.push_back(static_cast<int>(fields_.size()));
  fields_.push_back(std::move(field));
}

int XmlBinding::Child(int node, std::string_view local) const {
  for (const auto& [name, index] : nodes_[static_cast<size_t>(node)].Children) {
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
  std::string_view s = TrimXmlSpace(element.Text);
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
    return Errorf("XML value error on line %d: element %q: %q is out of range", element.Line,
                  element.Local, digits);
  }
  return Errorf("XML value error on line %d: element %q: %q is not an integer", element.Line,
                element.Local, digits);
}

Result<bool> ParseXmlBool(const XmlElement& element) {
  std::string_view s = TrimXmlSpace(element.Text);
  if (s.empty()) return false;
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return Errorf("XML value error on line %d: element %q: %q is not a boolean", element.Line,
                element.Local, std::string(s));
}

}  // namespace tw
