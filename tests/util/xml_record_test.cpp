#include "util/xml_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/xml_decoder_internal.h"

namespace tw {
namespace {

struct Excl {
  std::string GroupId;
};

struct Dep {
  std::string GroupId;
  std::string Version;
  std::vector<Excl> Exclusions;
};

struct Snap {
  int64_t BuildNumber = 0;
  bool LocalCopy = false;
};

struct Prop {
  std::string Id;
  std::string Value;
};

struct Props {
  std::vector<Prop> Properties;
};

struct Item {
  std::string Include;
  std::string Version;
};

struct Doc {
  std::string Name;
  std::string ParentName;
  std::vector<std::string> Modules;
  std::vector<Dep> Deps;
  Snap Snapshot;
  Props Properties;
  std::vector<Item> Items;
};

const XmlRecord<Doc>& DocBinding() {
  static const XmlRecord<Doc> kBinding = [] {
    XmlRecord<Excl> excl;
    excl.Text("groupId", &Excl::GroupId);
    XmlRecord<Dep> dep;
    dep.Text("groupId", &Dep::GroupId)
        .Text("version", &Dep::Version)
        .RecordList("exclusions>exclusion", &Dep::Exclusions, excl);
    XmlRecord<Snap> snap;
    snap.Int("buildNumber", &Snap::BuildNumber).Bool("localCopy", &Snap::LocalCopy);
    XmlRecord<Prop> prop;
    prop.LocalName("", &Prop::Id).Text("", &Prop::Value);
    XmlRecord<Props> props;
    props.RecordList("*", &Props::Properties, prop);
    XmlRecord<Item> item;
    item.Attr("", "Include", &Item::Include).Text("Version", &Item::Version);
    XmlRecord<Doc> doc;
    doc.Text("name", &Doc::Name)
        .Text("parent>name", &Doc::ParentName)
        .TextList("modules>module", &Doc::Modules)
        .RecordList("dependencies>dependency", &Doc::Deps, dep)
        .Record("snapshot", &Doc::Snapshot, snap)
        .Record("properties", &Doc::Properties, props)
        .RecordList("ItemGroup>PackageReference", &Doc::Items, item);
    return doc;
  }();
  return kBinding;
}

Result<Doc> Decode(const std::string& text) {
  auto decoder = NewXmlDecoder(text);
  Doc doc;
  TW_RETURN_IF_ERROR(DocBinding().Decode(decoder, &doc));
  return doc;
}

TEST(XmlRecordTest, BindingRules) {
  auto doc = Decode(R"(<?xml version="1.0"?>
<anything xmlns="urn:a" xmlns:b="urn:b">
  <name>first</name>
  <b:name>sec<inner>ignored</inner>ond</b:name>
  <unknown><name>not mine</name></unknown>
  <parent><name> p </name></parent>
  <modules><module>m1</module></modules>
  <modules><module>m2</module><module></module></modules>
  <dependencies>
    <dependency><groupId>g1</groupId><version>1</version><version>2</version>
      <exclusions><exclusion><groupId>x</groupId></exclusion><exclusion/></exclusions>
    </dependency>
  </dependencies>
  <dependencies><dependency><groupId>g2</groupId></dependency></dependencies>
  <snapshot><buildNumber> 12 </buildNumber></snapshot>
  <snapshot><localCopy>true</localCopy></snapshot>
  <properties><a>1</a><b:b>2<c>3</c></b:b></properties>
  <properties><a>4</a></properties>
  <ItemGroup><PackageReference Include="N" Version="9"><Version>7</Version></PackageReference></ItemGroup>
</anything>)");
  ASSERT_TRUE(doc.ok()) << doc.error().Text();
  EXPECT_EQ(doc->Name, "second");     // last occurrence, namespaces ignored, nested text left out
  EXPECT_EQ(doc->ParentName, " p ");  // not trimmed
  EXPECT_EQ(doc->Modules, (std::vector<std::string>{"m1", "m2", ""}));
  ASSERT_EQ(doc->Deps.size(), 2u);
  EXPECT_EQ(doc->Deps[0].GroupId, "g1");
  EXPECT_EQ(doc->Deps[0].Version, "2");
  ASSERT_EQ(doc->Deps[0].Exclusions.size(), 2u);
  EXPECT_EQ(doc->Deps[0].Exclusions[0].GroupId, "x");
  EXPECT_EQ(doc->Deps[0].Exclusions[1].GroupId, "");
  EXPECT_EQ(doc->Deps[1].GroupId, "g2");
  EXPECT_EQ(doc->Snapshot.BuildNumber, 12);
  EXPECT_TRUE(doc->Snapshot.LocalCopy);
  ASSERT_EQ(doc->Properties.Properties.size(), 3u);
  EXPECT_EQ(doc->Properties.Properties[1].Id, "b");
  EXPECT_EQ(doc->Properties.Properties[1].Value, "2");
  EXPECT_EQ(doc->Properties.Properties[2].Id, "a");
  EXPECT_EQ(doc->Properties.Properties[2].Value, "4");
  ASSERT_EQ(doc->Items.size(), 1u);
  EXPECT_EQ(doc->Items[0].Include, "N");
  EXPECT_EQ(doc->Items[0].Version, "7");
}

TEST(XmlRecordTest, NumbersAndBooleans) {
  struct Case {
    std::string Snapshot;
    std::string Error;  // empty: decodes
    int64_t Build = 0;
    bool Local = false;
  } cases[] = {
      {"<buildNumber>-3</buildNumber>", "", -3},
      {"<buildNumber>+3</buildNumber>", "", 3},
      {"<buildNumber></buildNumber>", "", 0},
      {"<buildNumber>x1</buildNumber>",
       "XML value error on line 1: element \"buildNumber\": \"x1\" is not an integer"},
      {"<buildNumber>1.5</buildNumber>",
       "XML value error on line 1: element \"buildNumber\": \"1.5\" is not an integer"},
      {"<buildNumber>99999999999999999999</buildNumber>",
       "XML value error on line 1: element \"buildNumber\": \"99999999999999999999\" is out of "
       "range"},
      {"<localCopy>T</localCopy>", "", 0, true},
      {"<localCopy>0</localCopy>", "", 0, false},
      {"<localCopy>yes</localCopy>",
       "XML value error on line 1: element \"localCopy\": \"yes\" is not a boolean"},
  };
  for (const Case& c : cases) {
    auto doc = Decode("<m><snapshot>" + c.Snapshot + "</snapshot></m>");
    if (c.Error.empty()) {
      ASSERT_TRUE(doc.ok()) << c.Snapshot << ": " << doc.error().Text();
      EXPECT_EQ(doc->Snapshot.BuildNumber, c.Build) << c.Snapshot;
      EXPECT_EQ(doc->Snapshot.LocalCopy, c.Local) << c.Snapshot;
    } else {
      ASSERT_FALSE(doc.ok()) << c.Snapshot;
      EXPECT_EQ(doc.error().Text(), c.Error);
    }
  }
}

TEST(XmlRecordTest, SyntaxErrorFailsDecode) {
  auto doc = Decode("<m><name>x</m>");
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error().Text(), "XML syntax error on line 1: mismatched tag");
}

TEST(XmlRecordTest, SplitPath) {
  EXPECT_EQ(SplitXmlPath(""), std::vector<std::string>{});
  EXPECT_EQ(SplitXmlPath("a>b>c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(XmlRecordTest, OneParseFillsSeveralRecords) {
  XmlRecord<Snap> snap;
  snap.Int("snapshot>buildNumber", &Snap::BuildNumber);
  Doc doc;
  Snap first;
  Snap second;
  XmlDecoder decoder = NewXmlDecoder(
      "<m><name>n</name><snapshot><buildNumber>4</buildNumber></snapshot>"
      "<dependencies><dependency><groupId>g</groupId></dependency></dependencies></m>");
  std::vector<Status> statuses = FillXmlRecords(
      decoder, {DocBinding().Target(&doc), snap.Target(&first), snap.Target(&second)});
  ASSERT_EQ(statuses.size(), 3u);
  for (const Status& s : statuses) EXPECT_TRUE(s.ok()) << s.error().Text();
  EXPECT_EQ(doc.Name, "n");
  EXPECT_EQ(doc.Snapshot.BuildNumber, 4);
  ASSERT_EQ(doc.Deps.size(), 1u);
  EXPECT_EQ(doc.Deps[0].GroupId, "g");
  EXPECT_EQ(first.BuildNumber, 4);
  EXPECT_EQ(second.BuildNumber, 4);

  // A field that does not parse fails only its own record; a syntax error fails every one.
  XmlRecord<Props> props;
  props.RecordList("*", &Props::Properties, XmlRecord<Prop>().LocalName("", &Prop::Id));
  Props other;
  Snap bad;
  statuses =
      FillXmlRecords(NewXmlDecoder("<m><snapshot><buildNumber>x</buildNumber></snapshot></m>"),
                     {snap.Target(&bad), props.Target(&other)});
  EXPECT_EQ(statuses[0].ok() ? "" : statuses[0].error().Text(),
            "XML value error on line 1: element \"buildNumber\": \"x\" is not an integer");
  EXPECT_TRUE(statuses[1].ok());
  ASSERT_EQ(other.Properties.size(), 1u);
  EXPECT_EQ(other.Properties[0].Id, "snapshot");
  statuses = FillXmlRecords(NewXmlDecoder("<m><a></m>"), {snap.Target(&bad), props.Target(&other)});
  for (const Status& s : statuses) {
    EXPECT_EQ(s.ok() ? "" : s.error().Text(), "XML syntax error on line 1: mismatched tag");
  }
}

TEST(XmlRecordTest, TheFirstFaultInBindingOrderIsReported) {
  // As if each field were read over the whole document in turn: the fields in binding order,
  // each field's elements in document order, sub-records field by field.
  struct Case {
    std::string Body;
    std::string Error;
  } cases[] = {
      // buildNumber's field comes before localCopy's, wherever the elements are.
      {"<snapshot><localCopy>no</localCopy><buildNumber>x</buildNumber></snapshot>",
       "XML value error on line 1: element \"buildNumber\": \"x\" is not an integer"},
      // A sub-record is filled occurrence by occurrence.
      {"<snapshot><localCopy>no</localCopy></snapshot>"
       "<snapshot><buildNumber>x</buildNumber></snapshot>",
       "XML value error on line 1: element \"localCopy\": \"no\" is not a boolean"},
      // Of two faults of one field, the first in the document.
      {"<snapshot><buildNumber>\ny</buildNumber><buildNumber>x</buildNumber></snapshot>",
       "XML value error on line 1: element \"buildNumber\": \"y\" is not an integer"},
      {"<snapshot><localCopy>\nno</localCopy></snapshot><snapshot><localCopy>nay</localCopy>"
       "</snapshot>",
       "XML value error on line 1: element \"localCopy\": \"no\" is not a boolean"},
  };
  for (const Case& c : cases) {
    auto doc = Decode("<m>" + c.Body + "</m>");
    ASSERT_FALSE(doc.ok()) << c.Body;
    EXPECT_EQ(doc.error().Text(), c.Error) << c.Body;
  }
}

TEST(XmlRecordTest, CustomFieldsSeeTheElementWithoutItsChildren) {
  struct Seen {
    std::vector<std::string> Texts;
  };
  XmlRecord<Seen> binding;
  binding.Custom("a", [](const XmlElement& e, Seen& s) {
    s.Texts.push_back(e.Local + ":" + e.Text + ":" + std::to_string(e.Line) + ":" +
                      std::to_string(e.Children.size()) + ":" +
                      (e.Attribute("k") != nullptr ? *e.Attribute("k") : "-"));
    return Ok();
  });
  Seen seen;
  Status status = binding.Decode(
      NewXmlDecoder("<r><a k='v'>x<b>in</b>y</a>\n<p:a>z</p:a><c><a/></c></r>"), &seen);
  ASSERT_TRUE(status.ok()) << status.error().Text();
  EXPECT_EQ(seen.Texts, (std::vector<std::string>{"a:xy:1:0:v", "a:z:2:0:-"}));
}

}  // namespace
}  // namespace tw
