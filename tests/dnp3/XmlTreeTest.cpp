/*
 * Checks the XML tree parser through its public calls: Parse turns text into a TXmlTree,
 * Document() gives the node to search from, FindDescendant looks an element up by name, and each
 * element answers Name, Attribute, Text and Children. The tests fix name matching that ignores
 * case, entity and CDATA decoding, depth-first search order, and 8-bit code-page bytes passing
 * through. They also fix which inputs give an empty document and which throw EXmlError, and that
 * 200000 levels of nesting still parse and can be searched.
 */
#include "platform/xml/XmlTree.h"

#include <gtest/gtest.h>

#include <string>

namespace zym {
namespace {

TEST(XmlTree, ElementsTextsAndAttributes) {
  const TXmlTree tree = TXmlTree::Parse(
      "<?xml version=\"1.0\"?><Root a=\"1\"><One caption=\"x &amp; y\">text<![CDATA[ more]]><Inner/></One>"
      "<Two>2</Two></Root>");
  // The search for "root" finds the element written "Root": names are compared ignoring case,
  // while Name() keeps the spelling from the text.
  const TXmlElement root = tree.Document().FindDescendant("root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root.Name(), "Root");
  // Attribute names also match ignoring case. A missing attribute gives nullptr rather than an
  // empty string.
  EXPECT_EQ(*root.Attribute("A"), "1");
  EXPECT_EQ(root.Attribute("b"), nullptr);
  const std::vector<TXmlElement> children = root.Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].Name(), "One");
  // Text joins the text and the CDATA in document order, "text" + " more", keeping the CDATA's
  // leading space.
  EXPECT_EQ(children[0].Text(), "text more");
  EXPECT_EQ(*children[0].Attribute("caption"), "x & y");
  EXPECT_EQ(children[1].Text(), "2");
  EXPECT_TRUE(children[0].Children()[0].Children().empty());
}

TEST(XmlTree, DescendantSearchIsDepthFirstInDocumentOrder) {
  const TXmlTree tree = TXmlTree::Parse("<R><A><S>deep</S></A><S>shallow</S></R>");
  // Two elements are named S. The one inside A comes first depth-first, so the result is "deep",
  // not "shallow".
  EXPECT_EQ(tree.Document().FindDescendant("s").Text(), "deep");
  const TXmlElement a = tree.Document().FindDescendant("A");
  EXPECT_EQ(a.FindDescendant("S").Text(), "deep");
  EXPECT_FALSE(a.FindDescendant("A"));  // an element is not its own descendant
  // The search only looks downward, so an ancestor is never found.
  EXPECT_FALSE(a.FindDescendant("R"));
}

TEST(XmlTree, CodePageTextSurvives) {
  // Bytes above 0x7F are kept as single bytes, and the character reference &#xE9; comes back as
  // the single byte \xE9.
  const TXmlTree tree = TXmlTree::Parse("<R caption=\"Z\xE4hler\">\xFC&#xE9;</R>");  // Windows-1252
  const TXmlElement r = tree.Document().FindDescendant("r");
  EXPECT_EQ(*r.Attribute("caption"), "Z\xE4hler");
  EXPECT_EQ(r.Text(), "\xFC\xE9");
  // Ignoring case also covers this high byte: the tag starting with \xC4 is found by a name
  // starting with \xE4.
  EXPECT_TRUE(TXmlTree::Parse("<\xC4rger/>").Document().FindDescendant("\xE4rger"));
}

TEST(XmlTree, TextWithoutElementsIsEmptyAndMalformedTextRaises) {
  // Input without any element gives a document with no children rather than an error, even if it
  // holds only a declaration or a comment.
  for (const char* none : {"", " \r\n", "text", "<!-- only a comment -->", "<?xml version=\"1.0\"?>\r\n"})
    EXPECT_TRUE(TXmlTree::Parse(none).Document().Children().empty()) << none;
  EXPECT_EQ(TXmlTree::Parse("<?xml version=\"1.0\"?>\r\n<a/>\r\n<!-- c -->\r\n").Document().Children().size(), 1u);
  // Each input here raises: an unclosed tag, a wrong close tag, an unquoted attribute, a stray
  // close tag, text or CDATA outside the root, or a second root.
  for (const char* bad : {"<a>", "<a></b>", "<a x=1/>", "<a/></b>", "x<a/>", "<a/>x", "<a/><![CDATA[x]]>", "<a/><b/>"})
    EXPECT_THROW(TXmlTree::Parse(bad), EXmlError) << bad;
}

TEST(XmlTree, DeepNestingNeitherRecursesNorOverflows) {
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "<b>x</b>";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  const TXmlTree tree = TXmlTree::Parse(text);
  EXPECT_EQ(tree.Document().FindDescendant("B").Text(), "x");
}

}  // namespace
}  // namespace zym
