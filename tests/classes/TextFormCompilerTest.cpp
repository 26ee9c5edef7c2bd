/*
 * Checks that CompileTextForm turns a text form into exactly the bytes a TWriter emits for the
 * same content. Expected streams are built by hand through Form and Prop, so each case states only
 * what differs. The tests cover one value per literal kind, header flags with nested objects, and
 * parser errors that name a line.
 */
#include "tools/formc/TextFormCompiler.h"

#include <gtest/gtest.h>

#include "classes/ClassesErrors.h"
#include "classes/StreamWriter.h"

namespace zym {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of "object X: TX <property> end" around the given property bytes.
Bytes Form(const Bytes& property) {
  // The class name is written before the object name, the reverse of the text order "X: TX". The
  // first list end closes the properties and the second closes the empty child list.
  TWriter w;
  w.WriteSignature();
  w.WriteStr("TX");
  w.WriteStr("X");
  w.WriteBytes(property);
  w.WriteListEnd();
  w.WriteListEnd();
  return w.TakeData();
}

Bytes Prop(const char* name, void (*value)(TWriter&)) {
  TWriter w;
  w.WriteStr(name);
  value(w);
  return w.TakeData();
}

// Worked example: "1.25c" is a currency literal stored as an integer scaled by 10000, giving
// 12500. Quoted pieces and #n codes that sit next to each other join into one string, and '+'
// continues that string onto the next line.
TEST(TextFormCompiler, ValuesCompileToTheirTags) {
  struct Case {
    const char* value;
    void (*expected)(TWriter&);
  } cases[] = {
      {"12", [](TWriter& w) { w.WriteInteger(12); }},
      {"-300", [](TWriter& w) { w.WriteInteger(-300); }},
      {"$FF00", [](TWriter& w) { w.WriteInteger(0xFF00); }},
      {"1.5", [](TWriter& w) { w.WriteFloat(1.5); }},
      {"2.5s", [](TWriter& w) { w.WriteSingle(2.5f); }},
      {"1.25c", [](TWriter& w) { w.WriteCurrency(12500); }},
      {"'it''s'", [](TWriter& w) { w.WriteString("it's"); }},
      {"'a'#13#10'b' +\n 'c'", [](TWriter& w) { w.WriteString("a\r\nbc"); }},
      {"'Gr\xC3\xBC\xC3\x9F'", [](TWriter& w) { w.WriteWideString(u"Gr\u00FC\u00DF"); }},
      {"#1046", [](TWriter& w) { w.WriteWideString(u"\u0416"); }},
      {"alClient", [](TWriter& w) { w.WriteIdent("alClient"); }},
      {"Form1.Button1", [](TWriter& w) { w.WriteIdent("Form1.Button1"); }},
      {"True", [](TWriter& w) { w.WriteBoolean(true); }},
      {"nil", [](TWriter& w) { w.WriteValue(vaNil); }},
      {"[opA, opC]", [](TWriter& w) { w.WriteSet({"opA", "opC"}); }},
      {"[]", [](TWriter& w) { w.WriteSet({}); }},
      {"(\n 'a'\n 1)", [](TWriter& w) { w.WriteListBegin(); w.WriteString("a"); w.WriteInteger(1); w.WriteListEnd(); }},
      {"{\n 0A0b\n FF}", [](TWriter& w) { w.WriteBinary(Bytes{0x0A, 0x0B, 0xFF}); }},
      {"<\n item\n  W = 1\n end\n item\n end>",
       [](TWriter& w) {
         // A collection is vaCollection, then one list per item holding that item's properties,
         // then a final list end. Here the first item carries W = 1 and the second is empty.
         w.WriteValue(vaCollection);
         w.WriteListBegin();
         w.WriteStr("W");
         w.WriteInteger(1);
         w.WriteListEnd();
         w.WriteListBegin();
         w.WriteListEnd();
         w.WriteListEnd();
       }},
  };
  for (const auto& c : cases) {
    // Each literal is wrapped in a one-property form, and the literal is printed with any
    // mismatch.
    const std::string text = std::string("object X: TX\n  P = ") + c.value + "\nend\n";
    EXPECT_EQ(CompileTextForm(text), Form(Prop("P", c.expected))) << c.value;
  }
}

TEST(TextFormCompiler, HeadersCarryFlagsAndNesting) {
  const Bytes got = CompileTextForm("inherited A: TA [2]\n  object B: TB\n  end\nend\n");
  TWriter w;
  w.WriteSignature();
  // The high nibble 0xF0 marks a flags byte. ffInherited comes from the inherited keyword and
  // ffChildPos from [2], which is why the integer 2 precedes the class name.
  w.WriteByte(0xF0 | ffInherited | ffChildPos);
  w.WriteInteger(2);
  w.WriteStr("TA");
  w.WriteStr("A");
  // Closing order: A's properties, then B written directly as A's child with its own property and
  // child ends, then A's child list.
  w.WriteListEnd();
  w.WriteStr("TB");
  w.WriteStr("B");
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  EXPECT_EQ(got, w.Data());
}

TEST(TextFormCompiler, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"object X: TX\n  P = \nend", "line 3: expected a value, found 'end'"},
      {"object X: TX\n  P = 'open\nend", "line 2: unterminated string"},
      {"thing X: TX\nend", "line 1: expected object, inherited or inline, found 'thing'"},
      {"object X: TX\n  P = (1\n", "line 3: unterminated list"},
      {"object X: TX\n  P = {ABC}\nend", "line 2: binary data with an odd number of hex digits"},
      {"object X: TX\nend\nend", "line 3: text after the last end"},
      {"object X: TX\n  P = 99999999999999999999999\nend", "line 3: integer out of range"},
  };
  for (const auto& c : cases) {
    // Only a substring of the message is matched. A missing exception is recorded with
    // ADD_FAILURE, so the remaining cases still run.
    try {
      CompileTextForm(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zym
