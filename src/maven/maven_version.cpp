#include "maven/maven_version.h"

#include <algorithm>
#include <cctype>

#include "maven/maven_version_internal.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

// One part of a parsed version: a number (its digits without leading zeros), a word (aliases
// resolved) or a sub-list.
struct Item {
  enum class Kind { kNumber, kWord, kList };
  Kind Type = Kind::kList;
  std::string Text;
  std::vector<Item> Items;

  bool IsNull() const {
    switch (Type) {
      case Kind::kNumber:
        return Text.empty();
      case Kind::kWord:
        return Text.empty();
      case Kind::kList:
        return Items.empty();
    }
    return false;
  }
};

Item Number(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  Item item;
  item.Type = Item::Kind::kNumber;
  item.Text = first == std::string_view::npos ? "" : std::string(digits.substr(first));
  return item;
}

Item Word(std::string_view text, bool followed_by_digit) {
  std::string word(text);
  if (followed_by_digit && word.size() == 1) {
    if (word == "a") word = "alpha";
    if (word == "b") word = "beta";
    if (word == "m") word = "milestone";
  }
  if (word == "ga" || word == "final" || word == "release") word.clear();
  if (word == "cr") word = "rc";
  Item item;
  item.Type = Item::Kind::kWord;
  item.Text = std::move(word);
  return item;
}

Item Part(bool digits, std::string_view text) { return digits ? Number(text) : Word(text, false); }

// Trailing null parts carry no weight; a sub-list ends the trimming.
void Normalize(Item& list) {
  for (size_t i = list.Items.size(); i > 0; --i) {
    Item& last = list.Items[i - 1];
    if (last.Type == Item::Kind::kList) Normalize(last);
    if (last.IsNull()) {
      list.Items.erase(list.Items.begin() + static_cast<std::ptrdiff_t>(i - 1));
    } else if (last.Type != Item::Kind::kList) {
      break;
    }
  }
}

Item Parse(std::string_view text) {
  const std::string version = AsciiLower(std::string(text));
  Item root;
  // The lists being filled, innermost last (each is the last item of the one before).
  std::vector<Item*> open{&root};
  auto current = [&open]() -> Item& { return *open.back(); };
  auto open_list = [&]() {
    current().Items.push_back(Item());
    open.push_back(&current().Items.back());
  };
  bool digits = false;
  size_t start = 0;
  for (size_t i = 0; i < version.size(); ++i) {
    const char c = version[i];
    const std::string_view piece(version.data() + start, i - start);
    if (c == '.' || c == '-') {
      current().Items.push_back(i == start ? Number("0") : Part(digits, piece));
      start = i + 1;
      if (c == '-') open_list();
    } else if (c >= '0' && c <= '9') {
      if (!digits && i > start) {
        current().Items.push_back(Word(piece, true));
        start = i;
        open_list();
      }
      digits = true;
    } else {
      if (digits && i > start) {
        current().Items.push_back(Number(piece));
        start = i;
        open_list();
      }
      digits = false;
    }
  }
  if (version.size() > start) {
    current().Items.push_back(Part(digits, std::string_view(version).substr(start)));
  }
  Normalize(root);
  return root;
}

// The qualifiers in their order, the release ("") among them; others come after them all.
std::string ComparableQualifier(const std::string& word) {
  static const char* const kQualifiers[] = {"alpha",    "beta", "milestone", "rc",
                                            "snapshot", "",     "sp"};
  for (size_t i = 0; i < std::size(kQualifiers); ++i) {
    if (word == kQualifiers[i]) return std::to_string(i);
  }
  return std::to_string(std::size(kQualifiers)) + "-" + word;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int Compare(const Item* left, const Item* right);

// A part against a missing one.
int CompareToNull(const Item& item) {
  switch (item.Type) {
    case Item::Kind::kNumber:
      return item.Text.empty() ? 0 : 1;
    case Item::Kind::kWord:
      return Sign(ComparableQualifier(item.Text).compare(ComparableQualifier("")));
    case Item::Kind::kList:
      return item.Items.empty() ? 0 : CompareToNull(item.Items.front());
  }
  return 0;
}

int Compare(const Item* left, const Item* right) {
  if (left == nullptr) return right == nullptr ? 0 : -CompareToNull(*right);
  if (right == nullptr) return CompareToNull(*left);
  using Kind = Item::Kind;
  switch (left->Type) {
    case Kind::kNumber:
      if (right->Type != Kind::kNumber) return 1;
      if (left->Text.size() != right->Text.size()) {
        return left->Text.size() < right->Text.size() ? -1 : 1;
      }
      return Sign(left->Text.compare(right->Text));
    case Kind::kWord:
      if (right->Type != Kind::kWord) return -1;
      return Sign(ComparableQualifier(left->Text).compare(ComparableQualifier(right->Text)));
    case Kind::kList:
      if (right->Type == Kind::kNumber) return -1;
      if (right->Type == Kind::kWord) return 1;
      for (size_t i = 0; i < std::max(left->Items.size(), right->Items.size()); ++i) {
        const Item* l = i < left->Items.size() ? &left->Items[i] : nullptr;
        const Item* r = i < right->Items.size() ? &right->Items[i] : nullptr;
        if (int result = Compare(l, r); result != 0) return result;
      }
      return 0;
  }
  return 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

int CompareMavenVersions(std::string_view a, std::string_view b) {
  const Item left = Parse(a);
  const Item right = Parse(b);
  return Compare(&left, &right);
}

std::optional<MavenVersionRange> MavenVersionRange::Parse(std::string_view text) {
  MavenVersionRange range;
  std::string_view rest = Trim(text);
  if (rest.empty() || (rest.front() != '[' && rest.front() != '(')) return std::nullopt;
  while (!rest.empty() && (rest.front() == '[' || rest.front() == '(')) {
    const size_t close = rest.find_first_of("])");
    if (close == std::string_view::npos) return std::nullopt;
    Interval interval;
    interval.LowerIncluded = rest.front() == '[';
    interval.UpperIncluded = rest[close] == ']';
    const std::string_view inside = Trim(rest.substr(1, close - 1));
    const size_t comma = inside.find(',');
    if (comma == std::string_view::npos) {
      // [1.0]: that version only.
      if (!interval.LowerIncluded || !interval.UpperIncluded || inside.empty()) return std::nullopt;
      interval.Lower = interval.Upper = std::string(inside);
    } else {
      interval.Lower = std::string(Trim(inside.substr(0, comma)));
      interval.Upper = std::string(Trim(inside.substr(comma + 1)));
    }
    range.intervals_.push_back(std::move(interval));
    rest = Trim(rest.substr(close + 1));
    if (!rest.empty() && rest.front() == ',') rest = Trim(rest.substr(1));
  }
  if (!rest.empty()) return std::nullopt;
  return range;
}

bool MavenVersionRange::Contains(std::string_view version) const {
  for (const Interval& interval : intervals_) {
    if (!interval.Lower.empty()) {
      const int below = CompareMavenVersions(version, interval.Lower);
      if (below < 0 || (below == 0 && !interval.LowerIncluded)) continue;
    }
    if (!interval.Upper.empty()) {
      const int above = CompareMavenVersions(version, interval.Upper);
      if (above > 0 || (above == 0 && !interval.UpperIncluded)) continue;
    }
    return true;
  }
  return false;
}

std::optional<std::string> MavenVersionRange::SelectHighest(
    const std::vector<std::string>& versions) const {
  std::optional<std::string> best;
  for (const std::string& version : versions) {
    if (!Contains(version)) continue;
    if (!best || CompareMavenVersions(version, *best) > 0) best = version;
  }
  return best;
}

}  // namespace tw::maven
