/*
 * Checks how ParseRequestConfig turns the request file's XML into request items. It covers where
 * the root is found, the defaults of an empty request, and how numbers, hex memory codes, index
 * lists, poll units, check boxes and read modes are read. It also checks what goes to the
 * reporting callback, while malformed XML raises EXmlError instead of being reported. Parse
 * collects the reported lines next to the list, and ParseOne checks both the request count and the
 * warning count. The last tests build user data to check further objects and the one-frame limit.
 */
#include "dnp3/config/RequestConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dnp3/master/RequestBuilder.h"
#include "platform/xml/XmlTree.h"
#include "tests/dnp3/RequestFixtures.h"

namespace zym {
namespace {

struct TParsed {
  TRequestList Requests;
  std::vector<std::string> Errors;
};

// Messages are kept in the order the reader reports them; the tests compare that order as it
// stands.
TParsed Parse(const std::string& text) {
  TParsed p;
  p.Requests = ParseRequestConfig(text, [&p](const std::string& m) { p.Errors.push_back(m); });
  return p;
}

// One request element with the given children inside the root; Warnings
// lines about values that are no numbers are expected.
TRequestItem ParseOne(const std::string& children, size_t warnings = 0) {
  TParsed p = Parse("<MODBUSRTUQUERY><Request>" + children + "</Request></MODBUSRTUQUERY>");
  EXPECT_EQ(p.Requests.size(), 1u);
  EXPECT_EQ(p.Errors.size(), warnings);
  // Returns a default item when nothing was parsed, so a failed count check doesn't go on to index
  // an empty list.
  return p.Requests.empty() ? TRequestItem{} : *p.Requests[0];
}

TEST(RequestConfig, NoRootGivesNoRequests) {
  // Empty text, a text with only a declaration and a comment, a root of another name or an empty
  // root give neither requests nor errors.
  for (const char* text : {"", "  ", "<Other><Request/></Other>", "<MODBUSRTUQUERY/>", "no element at all",
                           "<?xml version=\"1.0\"?>\r\n<!-- nothing yet -->"}) {
    const TParsed p = Parse(text);
    EXPECT_TRUE(p.Requests.empty()) << text;
    EXPECT_TRUE(p.Errors.empty()) << text;
  }
}

TEST(RequestConfig, MalformedTextRaises) {
  // Unclosed elements, text before or after the root, and two top-level roots are malformed and
  // raise rather than being reported.
  for (const char* text : {"<MODBUSRTUQUERY><Request></MODBUSRTUQUERY>", "x<MODBUSRTUQUERY/>",
                           "<MODBUSRTUQUERY><Request/></MODBUSRTUQUERY>trailing", "<MODBUSRTUQUERY/><MODBUSRTUQUERY/>"})
    EXPECT_THROW(Parse(text), EXmlError) << text;
}

TEST(RequestConfig, EmptyRequestTakesTheDefaults) {
  const TRequestItem r = ParseOne("");
  EXPECT_TRUE(r.Enabled);
  EXPECT_FALSE(r.Waiting);
  // The default caption numbers the request by its position, counting from 1, as the Request #2
  // captions in later tests show.
  EXPECT_EQ(r.Caption, "Request #1");
  EXPECT_EQ(r.Params.Address, 2);
  EXPECT_EQ(r.Params.Memory, 0x0101);
  EXPECT_EQ(r.Params.Obj.MemoryType, "DI");
  EXPECT_EQ(r.Params.Qualifier, kQualifierAll);
  EXPECT_EQ(r.Params.Start, 0);
  EXPECT_EQ(r.Params.End, 1);
  EXPECT_EQ(r.Params.StartText, "0");
  EXPECT_EQ(r.Params.Indexes, std::vector<int32_t>{0});
  EXPECT_TRUE(r.Params.Names.empty());
  EXPECT_FALSE(r.MethodPoll);
  EXPECT_EQ(r.PollInterval, 1000u);
  EXPECT_EQ(r.Timeout, 10000u);
  EXPECT_EQ(r.AnswerLimit, 2000u);
  EXPECT_EQ(r.SeqNo, 0xFFFF);
  EXPECT_FALSE(r.TooLongForFrame);
  EXPECT_TRUE(r.TimeoutRecord.IsClear());
}

// The root is found below other elements and in any letter case; two requests come out, and the
// second has the default caption Request #2.
TEST(RequestConfig, RootAnywhereAndRequestsOfAnyName) {
  const TParsed p = Parse(
      "<Config><Tree><modbusRtuQuery>"
      "<Request caption=\"AI poll\"><Address>7</Address></Request>"
      "<Whatever/>"
      "</modbusRtuQuery></Tree><MODBUSRTUQUERY><Request/></MODBUSRTUQUERY></Config>");
  ASSERT_EQ(p.Requests.size(), 2u);
  EXPECT_EQ(p.Requests[0]->Caption, "AI poll");
  EXPECT_EQ(p.Requests[0]->Params.Address, 7);
  EXPECT_EQ(p.Requests[1]->Caption, "Request #2");
}

TEST(RequestConfig, NumbersAndTexts) {
  struct TCase {
    const char* Children;
    uint16_t Address, Memory;
    bool Catalogued;
    uint32_t Timeout;
    size_t Warnings;
  };
  // Address keeps its low 16 bits: 70000 - 65536 = 4464, and $10 is hex for 16. Memory is hex
  // without a prefix, so 12345 keeps 0x2345, while $12 counts as no number. A Timeout of -1 wraps
  // to 0xFFFFFFFF without a warning. Codes outside the catalogue, such as 4605, are kept with an
  // empty MemoryType, and an empty Memory keeps 0101 silently.
  const TCase cases[] = {
      {"<Address>70000</Address><Memory>3C01</Memory><Timeout>500</Timeout>", 4464, 0x3C01, true, 500, 0},
      {"<Address>$10</Address><Memory>1e05</Memory>", 16, 0x1E05, true, 10000, 0},
      {"<Address>x</Address><Memory>zz</Memory><Timeout>-1</Timeout>", 2, 0x0101, true, 0xFFFFFFFF, 2},
      {"<Memory>4605</Memory>", 2, 0x4605, false, 10000, 0},
      {"<Memory>12345</Memory>", 2, 0x2345, false, 10000, 0},
      {"<Memory></Memory>", 2, 0x0101, true, 10000, 0},
      {"<Memory>$12</Memory>", 2, 0x0101, true, 10000, 1},
      // Blanks and line breaks around values, as a pretty-printed text has them.
      {"<Address>7 </Address><Memory> 1E01</Memory><Timeout>\r\n  500\r\n</Timeout>", 7, 0x1E01, true, 500, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Children);
    const TRequestItem r = ParseOne(c.Children, c.Warnings);
    EXPECT_EQ(r.Params.Address, c.Address);
    EXPECT_EQ(r.Params.Memory, c.Memory);
    EXPECT_EQ(r.Params.Obj.ObjVar, c.Memory);
    EXPECT_EQ(!r.Params.Obj.MemoryType.empty(), c.Catalogued);
    EXPECT_EQ(r.Timeout, c.Timeout);
  }
  // Names are split at commas and trimmed, and empty parts are dropped.
  EXPECT_EQ(ParseOne("<Names> AI1, AI2,, AI3 </Names>").Params.Names,
            (std::vector<std::string>{"AI1", "AI2", "AI3"}));
}

TEST(RequestConfig, StartTextAndIndexLists) {
  struct TCase {
    const char* Start;
    int32_t Expected;
    std::vector<int32_t> Indexes;
    size_t Warnings = 0;
    const char* StartText = nullptr;  // when it differs from Start
  };
  // Start holds the first readable index and Indexes all readable ones. Unreadable parts among
  // others are dropped silently, and only a lone unreadable value warns. With nothing readable,
  // both fall back to 0, and StartText keeps the trimmed text.
  const TCase cases[] = {
      {"3, 5,x, 9", 3, {3, 5, 9}},
      {",,", 0, {0}},
      {"x,y", 0, {0}},
      {"-1,4", 4, {4}},  // -1 stands for an unreadable part
      {"7", 7, {7}},
      {"x", 0, {0}, 1},
      {"$10", 16, {16}},
      {"\n 3, 4 \n", 3, {3, 4}, 0, "3, 4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Start);
    const TRequestItem r = ParseOne(std::string("<Start>") + c.Start + "</Start>", c.Warnings);
    EXPECT_EQ(r.Params.StartText, c.StartText ? c.StartText : c.Start);
    EXPECT_EQ(r.Params.Start, c.Expected);
    EXPECT_EQ(r.Params.Indexes, c.Indexes);
  }
}

TEST(RequestConfig, PollUnits) {
  // PollUnits is matched in upper case only: M multiplies by 60000, S by 1000 and H by 3600000,
  // while m and MS leave milliseconds. Without a PollInterval, the default 1000 is multiplied too,
  // so S gives 1000000. A product beyond 32 bits saturates at 0xFFFFFFFF.
  const std::pair<const char*, uint32_t> cases[] = {
      {"<PollInterval>2</PollInterval><PollUnits>M</PollUnits>", 120000},
      {"<PollInterval>2</PollInterval><PollUnits>m</PollUnits>", 2},
      {"<PollInterval>2</PollInterval><PollUnits>MS</PollUnits>", 2},
      {"<PollInterval>3</PollInterval><PollUnits>S</PollUnits>", 3000},
      {"<PollInterval>1</PollInterval><PollUnits>H</PollUnits>", 3600000},
      {"<PollUnits>S</PollUnits>", 1000000},
      {"<PollInterval> 2 </PollInterval><PollUnits> M </PollUnits>", 120000},
      // Beyond what 32 bits of milliseconds hold: the longest interval there is.
      {"<PollInterval>655350</PollInterval><PollUnits>H</PollUnits>", 0xFFFFFFFF},
  };
  for (const auto& [children, interval] : cases) EXPECT_EQ(ParseOne(children).PollInterval, interval) << children;
}

// A value that is no number, even without the blanks around it, keeps the
// default; the warning names the request and the key.
TEST(RequestConfig, ValuesThatAreNoNumbersAreReported) {
  const TParsed p = Parse(
      "<MODBUSRTUQUERY><Request caption=\"AI poll\"><PollInterval> x </PollInterval></Request>"
      "<Request><End>1.5</End><Memory>g1</Memory></Request></MODBUSRTUQUERY>");
  ASSERT_EQ(p.Requests.size(), 2u);
  EXPECT_EQ(p.Requests[0]->PollInterval, 1000u);
  EXPECT_EQ(p.Requests[1]->Params.End, 1);
  EXPECT_EQ(p.Requests[1]->Params.Memory, 0x0101);
  // Warnings follow a fixed key order, not the text's: Memory is reported before End although End
  // is written first.
  EXPECT_EQ(p.Errors, (std::vector<std::string>{
                          "Request 1 \"AI poll\": PollInterval \"x\" is no number; 1000 is used",
                          "Request 2 \"Request #2\": Memory \"g1\" is no number; 0101 is used",
                          "Request 2 \"Request #2\": End \"1.5\" is no number; 1 is used",
                      }));
}

// A huge value that is no number is shown by its beginning only.
TEST(RequestConfig, AHugeValueIsEchoedCut) {
  const std::string huge(1 << 20, '9');
  const TParsed p = Parse("<MODBUSRTUQUERY><Request><Timeout>x" + huge + "</Timeout></Request></MODBUSRTUQUERY>");
  ASSERT_EQ(p.Errors.size(), 1u);
  // The echo keeps the first 40 characters, here x and 39 nines, then appends "...".
  EXPECT_EQ(p.Errors[0], "Request 1 \"Request #1\": Timeout \"x" + huge.substr(0, 39) + "...\" is no number; 10000 is used");
}

TEST(RequestConfig, CheckBoxes) {
  // The text true counts as unticked, with no warning. Check values 2 and 4 both tick while 0 does
  // not, and MethodPoll is found even when nested inside RequestMethod.
  EXPECT_FALSE(ParseOne("<Enabled>true</Enabled>").Enabled);
  EXPECT_TRUE(ParseOne("<Enabled check=\"2\"/>").Enabled);
  EXPECT_FALSE(ParseOne("<Enabled check=\"0\"/>").Enabled);
  EXPECT_TRUE(ParseOne("<Enabled check=\"4\"/>").Enabled);
  EXPECT_TRUE(ParseOne("<MethodPoll check=\"2\"/>").MethodPoll);
  EXPECT_TRUE(ParseOne("<RequestMethod><MethodPoll>1</MethodPoll></RequestMethod>").MethodPoll);
}

TEST(RequestConfig, FirstTickedReadModeWins) {
  // Modes are tried from Addr1 to Addr5, not in text order: with Addr5, Addr4 and Addr3 all
  // ticked, Addr3 wins. An unticked Addr2 is passed over.
  const std::pair<const char*, uint8_t> cases[] = {
      {"<Addr1 check=\"2\"/>", kQualifierAll},
      {"<Addr2 check=\"2\"/>", kQualifierStartStop},
      {"<Addr3 check=\"2\"/>", kQualifierVirtualRange},
      {"<Addr4>1</Addr4>", kQualifierQuantity},
      {"<Addr5 check=\"2\"/>", kQualifierIndexList},
      {"<Addr5 check=\"2\"/><Addr4 check=\"2\"/><Addr3 check=\"2\"/>", kQualifierVirtualRange},
      {"<Addr2 check=\"0\"/><Addr5 check=\"2\"/>", kQualifierIndexList},
  };
  for (const auto& [children, qualifier] : cases) EXPECT_EQ(ParseOne(children).Params.Qualifier, qualifier) << children;
}

// A request as the options form's tree writes it: every read mode carries
// its own values.
std::string FormRequest(const char* ticked) {
  // Only the mode named by ticked gets check 2; the others get 0 yet still carry their own Start
  // and End.
  auto mode = [ticked](const char* name, const std::string& values) {
    return std::string("<") + name + " check=\"" + (std::string(name) == ticked ? "2" : "0") + "\">" + values +
           "</" + name + ">";
  };
  return "<Enabled check=\"2\"/><Address>4</Address><Memory>1E01</Memory><AddrType>" +
         mode("Addr1", "") + mode("Addr2", "<Start>1</Start><End>2</End>") +
         mode("Addr3", "<Start>10</Start><End>20</End>") + mode("Addr4", "<Start>5</Start>") +
         mode("Addr5", "<Start>7,8,9</Start>") + "</AddrType><Timeout>10000</Timeout>";
}

TEST(RequestConfig, TickedReadModeTakesItsOwnValues) {
  struct TCase {
    const char* Ticked;
    uint8_t Qualifier;
    int32_t Start, End;
    std::vector<int32_t> Indexes;
  };
  // A ticked mode without values of its own takes the first Start and End in the text, here those
  // under Addr2. So Addr1 gets 1 and 2, and Addr4 keeps its own Start 5 but takes End 2.
  const TCase cases[] = {
      {"Addr1", kQualifierAll, 1, 2, {1}},             // no own values: the first in the text
      {"Addr2", kQualifierStartStop, 1, 2, {1}},
      {"Addr3", kQualifierVirtualRange, 10, 20, {10}},
      {"Addr4", kQualifierQuantity, 5, 2, {5}},        // no End of its own
      {"Addr5", kQualifierIndexList, 7, 2, {7, 8, 9}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ticked);
    const TRequestItem r = ParseOne(FormRequest(c.Ticked));
    EXPECT_EQ(r.Params.Qualifier, c.Qualifier);
    EXPECT_EQ(r.Params.Start, c.Start);
    EXPECT_EQ(r.Params.End, c.End);
    EXPECT_EQ(r.Params.Indexes, c.Indexes);
  }
  // Values written beside the check boxes rather than under them.
  const TRequestItem flat = ParseOne("<Addr3 check=\"2\"/><Start>4</Start><End>6</End>");
  EXPECT_EQ(flat.Params.Start, 4);
  EXPECT_EQ(flat.Params.End, 6);
}

// Joins count consecutive numbers from first with commas: IndexList(3, 7) is 7,8,9.
std::string IndexList(int count, int first) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(first + i);
  return list;
}

TEST(RequestConfig, RequestTooLongForOneFrameIsMarkedAndReportedOnce) {
  // 6 octets of headers, the count, then the indexes: 250 octets fit.
  struct TCase {
    int Count, First;
    bool TooLong;
  };
  // The cases show the index width following the largest index and the count taking the same
  // width. So 243 one-octet indexes need 6 + 1 + 243 = 250 octets, 121 two-octet ones 6 + 2 + 242
  // = 250, and 60 four-octet ones 6 + 4 + 240 = 250. One more index overflows each.
  const TCase cases[] = {{243, 0, false}, {244, 0, true}, {121, 256, false}, {122, 256, true},
                         {60, 70000, false}, {61, 70000, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " indexes from " << c.First);
    const TParsed p = Parse(
        "<MODBUSRTUQUERY><Request/><Request caption=\"Many points\"><Addr5 check=\"2\"><Start>" +
        IndexList(c.Count, c.First) + "</Start></Addr5></Request></MODBUSRTUQUERY>");
    ASSERT_EQ(p.Requests.size(), 2u);
    EXPECT_FALSE(p.Requests[0]->TooLongForFrame);
    EXPECT_EQ(p.Requests[1]->TooLongForFrame, c.TooLong);
    EXPECT_EQ(p.Requests[1]->Params.Indexes.size(), static_cast<size_t>(c.Count));
    // Only the overlong request is reported, and only once; it is still kept with all its indexes.
    ASSERT_EQ(p.Errors.size(), c.TooLong ? 1u : 0u);
    if (c.TooLong) {
      EXPECT_NE(p.Errors[0].find("Request 2 \"Many points\""), std::string::npos) << p.Errors[0];
    }
  }
}

}  // namespace
}  // namespace zym

namespace zym {
namespace {

// Object children add further object headers to the same READ, and the request's own Memory comes
// first even when its Objects are written before it. In the last case, 1E 01 with qualifier 07 and
// count 05 goes first. It is followed by 01 01 with qualifier 01 and two-octet bounds 2 and 300
// (2C 01).
TEST(RequestConfig, FurtherObjectsGoIntoTheSameRead) {
  struct Case {
    const char* what;
    std::string children;
    const char* userData;
  } cases[] = {
      {"one object, as before", "<Memory>1E01</Memory><Addr2>1</Addr2><Start>0</Start><End>3</End>",
       "C0 C5 01 1E 01 00 00 03"},
      {"an integrity poll",
       "<Memory>3C02</Memory><Object><Memory>3C03</Memory></Object><Object><Memory>3C04</Memory></Object>"
       "<Object><Memory>3C01</Memory></Object>",
       "C0 C5 01 3C 02 06 3C 03 06 3C 04 06 3C 01 06"},
      {"each object with its own read mode, objects written first",
       "<Object><Memory>0101</Memory><Addr2>1</Addr2><Start>2</Start><End>300</End></Object>"
       "<Memory>1E01</Memory><Addr4>1</Addr4><Start>5</Start>",
       "C0 C5 01 1E 01 07 05 01 01 01 02 00 2C 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRequestItem r = ParseOne(c.children);
    // Sequence number 5 shows as C5 in the second octet.
    EXPECT_EQ(test::HexText(BuildReadUserData(r.Params, 5)), c.userData);
  }
}

}  // namespace
}  // namespace zym
