#include "util/xml_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "util/encoding_internal.h"
#include "util/xml_decoder_internal.h"

namespace tw {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(TW_SOURCE_DIR) + "/tests/fixtures/xml/" + name;
}

// Finds the first element with this local name, depth first.
const XmlElement* Find(const XmlElement& e, const std::string& local) {
  if (e.Local == local) return &e;
  for (const auto& c : e.Children) {
    if (const XmlElement* f = Find(c, local)) return f;
  }
  return nullptr;
}

TEST(XmlFileDecoderTest, EncodingsOfFixtures) {
  struct Case {
    std::string File;
    TextEncoding Encoding;
    std::string Element;
    std::string Text;
  } cases[] = {
      {"windows1252.xml", TextEncoding::kWindows1252, "name",
       "Biblioth\xC3\xA8que de l'\xC3\xA9quipe"},
      {"windows1252.xml", TextEncoding::kWindows1252, "description", "Price: 5\xE2\x82\xAC"},
      {"utf16le_bom.xml", TextEncoding::kUtf16LE, "name", "Zo\xC3\xAB \xC3\x9Cnal"},
      {"utf16be_bom.xml", TextEncoding::kUtf16BE, "name", "Zo\xC3\xAB \xC3\x9Cnal"},
      {"utf16le_nobom.xml", TextEncoding::kUtf16LE, "name", "Zo\xC3\xAB \xC3\x9Cnal"},
      // Plain ASCII for more than 1024 bytes, then accented letters: still UTF-8.
      {"utf8_late_accents.xml", TextEncoding::kUtf8, "name", "Caf\xC3\xA9 \xC3\x98rsted"},
      // The meta declaration decides even over bytes that are valid UTF-8.
      {"meta_charset.xml", TextEncoding::kWindows1252, "name", "na\xC3\x83\xC2\xAFve"},
      // The XML declaration's encoding plays no part.
      {"declared_latin1_utf8.xml", TextEncoding::kUtf8, "name", "J\xC3\xBCrgen"},
  };
  for (const Case& c : cases) {
    auto decoder = NewXmlFileDecoder(Fixture(c.File));
    ASSERT_TRUE(decoder.ok()) << c.File;
    EXPECT_EQ(EncodingName(decoder->encoding()), EncodingName(c.Encoding)) << c.File;
    auto root = decoder->Root();
    ASSERT_TRUE(root.ok()) << c.File << ": " << root.error().Text();
    const XmlElement* e = Find(**root, c.Element);
    ASSERT_NE(e, nullptr) << c.File;
    EXPECT_EQ(e->Text, c.Text) << c.File;
  }
}

TEST(XmlFileDecoderTest, MissingFileGivesReadError) {
  testing::TempDir dir;
  auto decoder = NewXmlFileDecoder(dir.Sub("absent.xml"));
  ASSERT_FALSE(decoder.ok());
  EXPECT_EQ(decoder.error().Text(),
            "open " + dir.Sub("absent.xml") + ": No such file or directory");
  auto as_dir = NewXmlFileDecoder(dir.path());
  ASSERT_FALSE(as_dir.ok());
  EXPECT_EQ(as_dir.error().Text(), "read " + dir.path() + ": Is a directory");
}

TEST(XmlFileDecoderTest, FilesAreReadUpToTheDocumentLimit) {
  testing::TempDir dir;
  const std::string at_limit = dir.WriteFile("at.xml", std::string(kMaxDocumentSize, ' '));
  const std::string past = dir.WriteFile("past.xml", std::string(kMaxDocumentSize + 1, ' '));
  auto read = ReadWholeFile(at_limit);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_EQ(read->size(), kMaxDocumentSize);
  auto refused = NewXmlFileDecoder(past);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(), "read " + past + ": file is larger than 67108864 bytes");
}

TEST(XmlDecoderTest, TextPiecesAreJoined) {
  auto decoder = NewXmlDecoder(
      "<r><a>one &amp; <![CDATA[<two>]]>&#x41;<!-- c --> three<b>nested</b> four</a></r>");
  auto root = decoder.Root();
  ASSERT_TRUE(root.ok()) << root.error().Text();
  const XmlElement& a = (*root)->Children.at(0);
  EXPECT_EQ(a.Text, "one & <two>A three four");
  EXPECT_EQ(a.Children.at(0).Text, "nested");
}

TEST(XmlDecoderTest, NamesAndAttributes) {
  auto decoder = NewXmlDecoder(
      "<p:project xmlns:p=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"urn:x x.xsd\"><p:groupId>g</p:groupId><Item "
      "Include=\"a\"/></p:project>");
  auto root = decoder.Root();
  ASSERT_TRUE(root.ok()) << root.error().Text();
  EXPECT_EQ((*root)->Name, "p:project");
  EXPECT_EQ((*root)->Local, "project");
  ASSERT_NE((*root)->Attribute("schemaLocation"), nullptr);
  EXPECT_EQ(*(*root)->Attribute("schemaLocation"), "urn:x x.xsd");
  EXPECT_EQ((*root)->Children.at(0).Local, "groupId");
  EXPECT_EQ(*(*root)->Children.at(1).Attribute("Include"), "a");
  EXPECT_EQ((*root)->Children.at(1).Attribute("Exclude"), nullptr);
}

TEST(XmlDecoderTest, StrictErrors) {
  struct Case {
    std::string Doc;
    std::string Want;
  } cases[] = {
      {"<project>\n<a></b>\n</project>", "XML syntax error on line 2: mismatched tag"},
      {"<r>&nbsp;</r>", "XML syntax error on line 1: undefined entity"},
      {"", "XML syntax error on line 1: no element found"},
      {"<r>\n<a>", "XML syntax error on line 2: no element found"},
      {"<r a=\"1\" a=\"2\"/>", "XML syntax error on line 1: duplicate attribute"},
  };
  for (const Case& c : cases) {
    auto decoder = NewXmlDecoder(c.Doc);
    auto root = decoder.Root();
    ASSERT_FALSE(root.ok()) << c.Doc;
    EXPECT_EQ(root.error().Text(), c.Want) << c.Doc;
    // The result is kept.
    EXPECT_EQ(decoder.Root().error().Text(), c.Want);
  }
}

// A document of `depth` nested elements, one start tag per line.
std::string NestedDocument(int depth) {
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<e>\n";
  for (int i = 0; i < depth; ++i) doc += "</e>";
  return doc;
}

TEST(XmlDecoderTest, NestingDepthIsBounded) {
  struct Case {
    int Depth;
    std::string Want;  // empty: parses
  } cases[] = {
      {kXmlMaxDepth, ""},
      {kXmlMaxDepth + 1, "XML syntax error on line 1001: elements nested deeper than 1000"},
      {400000, "XML syntax error on line 1001: elements nested deeper than 1000"},
  };
  for (const Case& c : cases) {
    auto decoder = NewXmlDecoder(NestedDocument(c.Depth));
    auto root = decoder.Root();
    if (c.Want.empty()) {
      ASSERT_TRUE(root.ok()) << c.Depth << ": " << root.error().Text();
      int depth = 1;
      for (const XmlElement* e = *root; !e->Children.empty(); e = &e->Children.front()) ++depth;
      EXPECT_EQ(depth, c.Depth);
    } else {
      ASSERT_FALSE(root.ok()) << c.Depth;
      EXPECT_EQ(root.error().Text(), c.Want);
    }
  }
}

TEST(XmlDecoderTest, DeepTreesAreFreedWithoutRecursion) {
  // Built by hand: the parser would refuse this depth.
  auto root = std::make_unique<XmlElement>();
  XmlElement* e = root.get();
  for (int i = 0; i < 400000; ++i) {
    e->Children.emplace_back();
    e = &e->Children.back();
    e->Local = "e";
  }
  root.reset();
}

TEST(XmlDecoderTest, NothingAfterTheRootIsRead) {
  auto decoder = NewXmlDecoder("<r><a>1</a></r>\n<r2/> trailing &junk");
  auto root = decoder.Root();
  ASSERT_TRUE(root.ok()) << root.error().Text();
  EXPECT_EQ((*root)->Children.at(0).Text, "1");
}

TEST(XmlDecoderTest, DeclaredEncodingIsIgnored) {
  for (const char* declared : {"UTF-16", "Shift_JIS", "x-unknown", "ISO-8859-1"}) {
    auto decoder = NewXmlDecoder(std::string("<?xml version=\"1.0\" encoding=\"") + declared +
                                 "\"?>\n<r>caf\xC3\xA9</r>");
    auto root = decoder.Root();
    ASSERT_TRUE(root.ok()) << declared << ": " << root.error().Text();
    EXPECT_EQ((*root)->Text, "caf\xC3\xA9") << declared;
  }
}

TEST(XmlDecoderTest, InternalEntitiesOfTheDtd) {
  auto decoder = NewXmlDecoder("<!DOCTYPE r [<!ENTITY v \"1.0\">]><r>&v;</r>");
  auto root = decoder.Root();
  ASSERT_TRUE(root.ok()) << root.error().Text();
  EXPECT_EQ((*root)->Text, "1.0");
}

// Writes the events of a parse as text: "<name a=v>", "[text]", "</>".
class EventLog : public XmlEventHandler {
 public:
  void StartElement(std::string_view name, const char* const* attributes, int line) override {
    Log += "<" + std::string(name) + "@" + std::to_string(line);
    for (const char* const* a = attributes; a[0] != nullptr; a += 2) {
      Log += std::string(" ") + a[0] + "=" + a[1];
    }
    Log += ">";
  }
  void EndElement() override { Log += "</>"; }
  void CharacterData(std::string_view text) override { Log += "[" + std::string(text) + "]"; }
  std::string Log;
};

TEST(XmlDecoderTest, ParseHandsOverEventsWithTheErrorsOfRoot) {
  struct Case {
    std::string Document;
    std::string Events;
    std::string Error;  // empty: well-formed
  } cases[] = {
      {"<r a='1'><p:x>t&amp;<!--c--><![CDATA[d]]></p:x>\n<y/></r><after/>",
       "<r@1 a=1><p:x@1>[t][&][d]</>[\n]<y@2></></>", ""},
      {"<r><a>1</b></r>", "<r@1><a@1>[1]", "XML syntax error on line 1: mismatched tag"},
      {"", "", "XML syntax error on line 1: no element found"},
  };
  for (const Case& c : cases) {
    EventLog log;
    Status parsed = NewXmlDecoder(c.Document).Parse(log);
    EXPECT_EQ(log.Log, c.Events) << c.Document;
    EXPECT_EQ(parsed.ok() ? "" : parsed.error().Text(), c.Error) << c.Document;
    // The tree of Root() fails the same way.
    auto decoder = NewXmlDecoder(c.Document);
    auto root = decoder.Root();
    EXPECT_EQ(root.ok() ? "" : root.error().Text(), c.Error) << c.Document;
  }
  EventLog deep;
  Status parsed = NewXmlDecoder(NestedDocument(kXmlMaxDepth + 1)).Parse(deep);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Text(),
            "XML syntax error on line 1001: elements nested deeper than 1000");
}

TEST(XmlDecoderTest, ADecoderOverBytesReadsThemAsTheCopyingOneDoes) {
  const std::string cases[] = {
      "<r>plain</r>",
      "<r>caf\xC3\xA9</r>",              // valid UTF-8: read where it is
      "\xEF\xBB\xBF<r>caf\xC3\xA9</r>",  // a byte-order mark is left out
      "<r>bad \xFF byte</r>",            // replaced by U+FFFD
      "<?xml version='1.0' encoding='windows-1252'?><r>\xE9</r>",
      std::string("\xFF\xFE<\0r\0>\0x\0<\0/\0r\0>\0", 18),
  };
  for (const std::string& bytes : cases) {
    XmlDecoder copying = NewXmlDecoder(bytes);
    XmlDecoder over = XmlDecoder::Over(bytes);
    EXPECT_EQ(EncodingName(over.encoding()), EncodingName(copying.encoding())) << bytes;
    EXPECT_EQ(over.text(), copying.text()) << bytes;
    EventLog a, b;
    EXPECT_TRUE(copying.Parse(a).ok()) << bytes;
    EXPECT_TRUE(over.Parse(b).ok()) << bytes;
    EXPECT_EQ(a.Log, b.Log) << bytes;
  }
  // A moved decoder still reads its own text.
  XmlDecoder moved = NewXmlDecoder("\xEF\xBB\xBF<r>x</r>");
  XmlDecoder target = std::move(moved);
  EXPECT_EQ(target.text(), "<r>x</r>");
}

}  // namespace
}  // namespace tw
