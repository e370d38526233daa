// Declarative filling of records from an XML document. A binding is a table of element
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
//   Custom      a function called with every matched element (its names, attributes, text and
//               line; the element's children are not kept)
//
// A binding fills its record while expat parses the document: no element tree is built, and only
// the text of elements that a field reads is kept, each until its end tag. The result is the
// same as reading each field over the whole document in turn, the fields in binding order: of
// several faulty numbers or booleans the first in that order is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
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

// Number and boolean texts of XML fields.
Result<int64_t> ParseXmlInt(const XmlElement& element, int64_t min, int64_t max);
Result<bool> ParseXmlBool(const XmlElement& element);

// The form of a binding that knows nothing of its record's type: its fields, and a tree of their
// paths' steps that the parse walks.
class XmlBinding {
 public:
  using Apply = std::function<Status(const XmlElement&, void*)>;
  // A field that fills a sub-record (Record) or adds one to a list (RecordList).
  struct SubRecord {
    std::shared_ptr<const XmlBinding> Binding;
    // Record: the sub-record inside the record.
    std::function<void*(void*)> Member;
    // RecordList: a new item, and moving the finished item into the record's list.
    std::function<std::shared_ptr<void>()> MakeItem;
    std::function<void(void* record, void* item)> AppendItem;
  };
  struct Field {
    Apply Read;  // a field that reads the element itself; empty for a sub-record
    SubRecord Sub;
  };
  // A step of the paths: the next steps by local name, the "*" step, and the fields whose path
  // ends here.
  struct Node {
    std::vector<std::pair<std::string, int>> Children;
    int Any = -1;
    std::vector<int> Fields;
  };

  XmlBinding() : nodes_(1) {}

  void AddField(std::string_view path, Field field);

  const Field& field(int i) const { return fields_[static_cast<size_t>(i)]; }
  const Node& node(int i) const { return nodes_[static_cast<size_t>(i)]; }
  // The node below `node` for an element of this local name, or -1.
  int Child(int node, std::string_view local) const;

 private:
  std::vector<Field> fields_;
  std::vector<Node> nodes_;  // nodes_[0]: the element the binding is applied to
};

// A record and the binding that fills it.
struct XmlRecordTarget {
  const XmlBinding* Binding;
  void* Record;
};

// Fills every target from one parse of the decoder's document, each from the root element
// (whose own name is not checked); one status per target. A document that is not well-formed
// fails every target with the decoder's error; a field that does not parse fails its own target.
// A failed target's record holds what was filled before the fault.
std::vector<Status> FillXmlRecords(const XmlDecoder& decoder,
                                   const std::vector<XmlRecordTarget>& targets);

template <class T>
class XmlRecord {
 public:
  using Apply = std::function<Status(const XmlElement&, T&)>;

  XmlRecord& Text(std::string_view path, std::string T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) {
      r.*member = e.Text;
      return Ok();
    });
  }

  XmlRecord& TextList(std::string_view path, std::vector<std::string> T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) {
      (r.*member).push_back(e.Text);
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
  XmlRecord& Record(std::string_view path, S T::*member, const XmlRecord<S>& binding) {
    XmlBinding::Field field;
    field.Sub.Binding = std::make_shared<const XmlBinding>(binding.Untyped());
    field.Sub.Member = [member](void* r) -> void* { return &(static_cast<T*>(r)->*member); };
    binding_.AddField(path, std::move(field));
    return *this;
  }

  template <class S>
  XmlRecord& RecordList(std::string_view path, std::vector<S> T::*member,
                        const XmlRecord<S>& binding) {
    XmlBinding::Field field;
    field.Sub.Binding = std::make_shared<const XmlBinding>(binding.Untyped());
    field.Sub.MakeItem = [] { return std::shared_ptr<void>(std::make_shared<S>()); };
    field.Sub.AppendItem = [member](void* r, void* item) {
      (static_cast<T*>(r)->*member).push_back(std::move(*static_cast<S*>(item)));
    };
    binding_.AddField(path, std::move(field));
    return *this;
  }

  XmlRecord& LocalName(std::string_view path, std::string T::*member) {
    return Custom(path, [member](const XmlElement& e, T& r) {
      r.*member = e.Local;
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
    XmlBinding::Field field;
    field.Read = [apply = std::move(apply)](const XmlElement& e, void* r) {
      return apply(e, *static_cast<T*>(r));
    };
    binding_.AddField(path, std::move(field));
    return *this;
  }

  // Parses the decoder's document and fills `record` from its root element, whose own name is
  // not checked. Fields the document does not mention keep their values; on failure the record
  // holds what was filled before the fault.
  Status Decode(const XmlDecoder& decoder, T* record) const {
    return FillXmlRecords(decoder, {Target(record)}).front();
  }

  // This binding over `record`, for FillXmlRecords.
  XmlRecordTarget Target(T* record) const { return XmlRecordTarget{&binding_, record}; }

  const XmlBinding& Untyped() const { return binding_; }

 private:
  XmlBinding binding_;
};

}  // namespace tw
