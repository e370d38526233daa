// Declarative filling of records from an XML element tree. A binding is a table of element
// paths and the record members they fill:
//
//   static const XmlRecord<Dep> kDep = XmlRecord<Dep>()
//       .Text("groupId", &Dep::GroupId)
//       .RecordList("exclusions>exclusion", &Dep::Exclusions, kExclusion);
//
// Matching rules: a path is a ">"-separated list of element local names below the element the
// binding is applied to (namespaces ignored; "*" matches any element; the empty path is that
// element itself). Unknown elements and attributes are ignored.
//   Text        the character data directly inside the matched element; the last occurrence wins
//   TextList    one entry per occurrence, in document order
//   Int, Bool   as Text, then parsed (surrounding white space ignored, an empty text gives 0 or
//               false); a text that does not parse fails the whole decode
//   Record      every occurrence is decoded into the same sub-record
//   RecordList  one new sub-record per occurrence, in document order
//   LocalName   the local name of the matched element
//   Attr        the value of an attribute (by local name) of the matched element; the last
//               occurrence wins
//   Custom      a function called with every matched element
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/error.h"
#include "util/xml_decoder.h"

namespace tw {

// Splits "a>b>c" into its steps; the empty path has no steps.
std::vector<std::string> SplitXmlPath(std::string_view path);

// Calls `fn` for every element below `element` that the path steps match, in document order,
// stopping at the first error.
Status ForEachXmlMatch(const XmlElement& element, const std::vector<std::string>& steps,
                       const std::function<Status(const XmlElement&)>& fn);

// Number and boolean texts of XML fields.
Result<int64_t> ParseXmlInt(const XmlElement& element, int64_t min, int64_t max);
Result<bool> ParseXmlBool(const XmlElement& element);

template <class T>
class XmlRecord {
 public:
  using Apply = std::function<Status(const XmlElement&, T&)>;

  XmlRecord& Text(std::string_view path, std::string T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) {
      r.*member = e.text;
      return Ok();
    });
  }

  XmlRecord& TextList(std::string_view path, std::vector<std::string> T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) {
      (r.*member).push_back(e.text);
      return Ok();
    });
  }

  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  XmlRecord& Int(std::string_view path, I T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) -> Status {
      int64_t min = std::is_signed_v<I> ? static_cast<int64_t>(std::numeric_limits<I>::min()) : 0;
      int64_t max = static_cast<int64_t>(
          std::min<uint64_t>(std::numeric_limits<I>::max(), std::numeric_limits<int64_t>::max()));
      TW_TRY(int64_t v, ParseXmlInt(e, min, max));
      r.*member = static_cast<I>(v);
      return Ok();
    });
  }

  XmlRecord& Bool(std::string_view path, bool T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) -> Status {
      TW_TRY(bool v, ParseXmlBool(e));
      r.*member = v;
      return Ok();
    });
  }

  template <class S>
  XmlRecord& Record(std::string_view path, S T::*member, XmlRecord<S> binding) {
    return Custom(path, [member, binding = std::move(binding)](const XmlElement& e, T& r) {
      return binding.Fill(e, &(r.*member));
    });
  }

  template <class S>
  XmlRecord& RecordList(std::string_view path, std::vector<S> T::*member, XmlRecord<S> binding) {
    return Custom(path,
                  [member, binding = std::move(binding)](const XmlElement& e, T& r) -> Status {
                    S item{};
                    TW_RETURN_IF_ERROR(binding.Fill(e, &item));
                    (r.*member).push_back(std::move(item));
                    return Ok();
                  });
  }

  XmlRecord& LocalName(std::string_view path, std::string T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) {
      r.*member = e.local;
      return Ok();
    });
  }

  XmlRecord& Attr(std::string_view path, std::string_view attribute, std::string T::*member) {
    return Custom(path, [member, name = std::string(attribute)](const XmlElement& e, T& r) {
      if (const std::string* v = e.Attribute(name)) r.*member = *v;
      return Ok();
    });
  }

  XmlRecord& Custom(std::string_view path, Apply apply) {
    fields_.push_back(Field{SplitXmlPath(path), std::move(apply)});
    return *this;
  }

  // Fills `record` from `element` (the element the paths start at). Fields the document does
  // not mention keep their values.
  Status Fill(const XmlElement& element, T* record) const {
    for (const Field& field : fields_) {
      TW_RETURN_IF_ERROR(ForEachXmlMatch(
          element, field.steps, [&](const XmlElement& e) { return field.apply(e, *record); }));
    }
    return Ok();
  }

  // Parses the decoder's document and fills `record` from its root element, whose own name is
  // not checked.
  Status Decode(XmlDecoder& decoder, T* record) const {
    TW_TRY(const XmlElement* root, decoder.Root());
    return Fill(*root, record);
  }

 private:
  struct Field {
    std::vector<std::string> steps;
    Apply apply;
  };
  std::vector<Field> fields_;
};

}  // namespace tw
