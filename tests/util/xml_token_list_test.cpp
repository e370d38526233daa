#include "util/xml_token_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

// One line per token: "<local a=v ...>", "</local>" or the text in brackets.
std::vector<std::string> Render(const XmlTokenList& list) {
  std::vector<std::string> out;
  for (const XmlToken& t : list.Tokens) {
    switch (t.Kind) {
      case XmlToken::Kind::kStartElement: {
        std::string line = "<" + t.Local;
        for (const auto& a : t.Attributes) line += " " + a.Local + "=" + a.Value;
        out.push_back(line + ">");
        break;
      }
      case XmlToken::Kind::kEndElement:
        out.push_back("</" + t.Local + ">");
        break;
      case XmlToken::Kind::kCharData:
        out.push_back("[" + t.Text + "]");
        break;
    }
  }
  return out;
}

TEST(ReadXmlTokensTest, TokensOfSmallDocuments) {
  struct Case {
    std::string Doc;
    std::vector<std::string> Want;
    std::string Error;  // empty: well-formed
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<Project Sdk=\"X\"><A>1</A><B/></Project>",
       {"<Project Sdk=X>", "<A>", "[1]", "</A>", "<B>", "</B>", "</Project>"},
       ""},
      // Prefixes are dropped from local names; the element name keeps them.
      {"<m:Project xmlns:m=\"urn:x\" m:Attr=\"v\"><m:A>x</m:A></m:Project>",
       {"<Project m=urn:x Attr=v>", "<A>", "[x]", "</A>", "</Project>"},
       ""},
      // Lines, references and CDATA sections form one run of text.
      {"<a>one\ntwo &amp; &#65;<![CDATA[<raw>]]>end</a>",
       {"<a>", "[one\ntwo & A<raw>end]", "</a>"},
       ""},
      // A comment or a processing instruction separates runs.
      {"<a>x<!-- c -->y<?pi data?>z</a>", {"<a>", "[x]", "[y]", "[z]", "</a>"}, ""},
      // Nothing after the root element is read.
      {"<a/>trailing <junk", {"<a>", "</a>"}, ""},
      // The tokens before a syntax error are kept.
      {"<a>\n<b>kept</b>\n<c>text</a>",
       {"<a>", "[\n]", "<b>", "[kept]", "</b>", "[\n]", "<c>", "[text]"},
       "XML syntax error on line 3: mismatched tag"},
      {"", {}, "XML syntax error on line 1: no element found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Doc);
    XmlTokenList got = ReadXmlTokens(c.Doc);
    EXPECT_EQ(Render(got), c.Want);
    EXPECT_EQ(got.Outcome.ok() ? "" : got.Outcome.error().Text(), c.Error);
  }
}

TEST(ReadXmlTokensTest, TextIsOneRunWhateverTheBufferSize) {
  const std::string value(3000, 'v');
  const std::string doc = "<Project><PropertyGroup><Long>" + value + "&lt;" + value +
                          "</Long></PropertyGroup></Project>";
  for (size_t buffer : {size_t{1}, size_t{7}, size_t{1000}, kXmlTokenBufferSize}) {
    SCOPED_TRACE(buffer);
    XmlTokenList got = ReadXmlTokens(doc, buffer);
    ASSERT_TRUE(got.Outcome.ok());
    ASSERT_EQ(got.Tokens.size(), 7u);
    EXPECT_EQ(got.Tokens[3].Text, value + "<" + value);
  }
}

TEST(ReadXmlTokensTest, NestingDepthIsBounded) {
  struct Case {
    int Depth;
    std::string Want;  // empty: well-formed
  } cases[] = {
      {kXmlMaxDepth, ""},
      {kXmlMaxDepth + 1, "XML syntax error on line 1001: elements nested deeper than 1000"},
      {400000, "XML syntax error on line 1001: elements nested deeper than 1000"},
  };
  for (const Case& c : cases) {
    std::string doc;
    for (int i = 0; i < c.Depth; ++i) doc += "<e>\n";
    for (int i = 0; i < c.Depth; ++i) doc += "</e>";
    XmlTokenList list = ReadXmlTokens(doc);
    if (c.Want.empty()) {
      EXPECT_TRUE(list.Outcome.ok()) << list.Outcome.error().Text();
      // A start tag, the line end after it and an end tag per level.
      EXPECT_EQ(list.Tokens.size(), 3u * static_cast<size_t>(c.Depth));
    } else {
      ASSERT_FALSE(list.Outcome.ok()) << c.Depth;
      EXPECT_EQ(list.Outcome.error().Text(), c.Want);
      EXPECT_EQ(list.Tokens.size(), 2u * static_cast<size_t>(kXmlMaxDepth));
    }
  }
}

}  // namespace
}  // namespace tw
