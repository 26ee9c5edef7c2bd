// The capture reader of the Windows build against libpcap: for the public
// captures and for small files of each form (pcap in either byte order, in
// micro- and nanoseconds; pcapng with its time stamp resolutions, offsets
// and packet blocks; files that break off), both give the same link type,
// the same packets with the same times, and both see where a file breaks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "replay/CaptureReader.h"

namespace plughost {
namespace {

using TOctets = std::vector<uint8_t>;

// Octets of a capture file, in either byte order.
struct TWriter {
  bool BigEndian = false;
  TOctets Out;
  void U(uint64_t value, int octets) {
    for (int i = 0; i < octets; ++i) {
      const int shift = BigEndian ? 8 * (octets - 1 - i) : 8 * i;
      Out.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  void Bytes(const TOctets& octets) { Out.insert(Out.end(), octets.begin(), octets.end()); }
};

// An Ethernet frame of n octets (the readers do not look inside).
TOctets Frame(size_t n, uint8_t seed) {
  TOctets frame(n);
  for (size_t i = 0; i < n; ++i) frame[i] = static_cast<uint8_t>(seed + i);
  return frame;
}

// With highBits, the first packet's time fields have their top bits set,
// which libpcap reads as signed or unsigned by the file's byte order.
TOctets Pcap(bool bigEndian, bool nanos, uint32_t linkType, uint16_t minorVersion = 4, uint32_t snapLength = 65535,
             bool highBits = false) {
  TWriter w{bigEndian, {}};
  w.U(nanos ? 0xA1B23C4D : 0xA1B2C3D4, 4);
  w.U(2, 2), w.U(minorVersion, 2), w.U(0, 4), w.U(0, 4), w.U(snapLength, 4), w.U(linkType, 4);
  const uint32_t fractions[] = {123456, 999999};
  for (int i = 0; i < 2; ++i) {
    const TOctets frame = Frame(60 + i, static_cast<uint8_t>(i));
    if (highBits && i == 0)
      w.U(0xFFFFFF26, 4), w.U(0xFFFFFFF0, 4);
    else
      w.U(1700000000 + i, 4), w.U(nanos ? fractions[i] * 1000 + 789 : fractions[i], 4);
    w.U(frame.size(), 4), w.U(frame.size() + (i == 1 ? 4 : 0), 4);  // the second was cut when captured
    w.Bytes(frame);
  }
  return w.Out;
}

// A pcapng block: type, length, body padded to 4 octets, length again.
void Block(TWriter& w, uint32_t type, const TOctets& body) {
  TOctets padded = body;
  padded.resize((body.size() + 3) / 4 * 4);
  w.U(type, 4), w.U(padded.size() + 12, 4), w.Bytes(padded), w.U(padded.size() + 12, 4);
}

TOctets Pcapng(bool bigEndian, int resolution /* if_tsresol octet, -1 none */, int64_t offsetSeconds) {
  TWriter w{bigEndian, {}};
  TWriter body{bigEndian, {}};
  body.U(0x1A2B3C4D, 4), body.U(1, 2), body.U(0, 2), body.U(~uint64_t{0}, 8);
  Block(w, 0x0A0D0D0A, body.Out);
  body.Out.clear();
  body.U(1, 2), body.U(0, 2), body.U(0, 4);  // Ethernet, no snapshot length
  if (resolution >= 0) body.U(9, 2), body.U(1, 2), body.U(static_cast<uint64_t>(resolution), 1), body.U(0, 3);
  if (offsetSeconds) body.U(14, 2), body.U(8, 2), body.U(static_cast<uint64_t>(offsetSeconds), 8);
  body.U(0, 4);  // end of options
  Block(w, 1, body.Out);
  const uint64_t stamps[] = {1700000000123456789ull, 1700000001999999999ull};
  for (int i = 0; i < 2; ++i) {
    const TOctets frame = Frame(61 + i, static_cast<uint8_t>(7 * i));
    body.Out.clear();
    const uint64_t stamp = resolution == 9 ? stamps[i] : resolution == 0x94 ? stamps[i] >> 4 : stamps[i] / 1000;
    body.U(0, 4), body.U(stamp >> 32, 4), body.U(stamp & 0xFFFFFFFF, 4), body.U(frame.size(), 4), body.U(frame.size(), 4);
    body.Bytes(frame);
    Block(w, 6, body.Out);
  }
  body.Out.clear();
  body.U(60, 4), body.Bytes(Frame(60, 3));  // a simple packet: no time stamp
  Block(w, 3, body.Out);
  body.Out.clear();
  body.U(1, 2), body.U(0, 2), body.U(0, 4);  // a block no reader needs: an option of no use here
  Block(w, 0x0BAD, body.Out);
  return w.Out;
}

TOctets Cut(TOctets octets, size_t by) {
  octets.resize(octets.size() - by);
  return octets;
}

std::filesystem::path Folder() {
  const char* base = std::getenv("ZYM_TEST_TMP");
  const auto folder = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                      ("capture-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

void ExpectSameAsLibpcap(const std::string& path, const TOctets& octets) {
  TCaptureContents ours, theirs;
  std::string ourError, theirError;
  const bool ourRead = ParseCapture(octets, ours, ourError);
  const bool theirRead = ReadCapture(path, theirs, theirError);
  ASSERT_EQ(ourRead, theirRead) << ourError << " / " << theirError;
  if (!theirRead) return;
  EXPECT_EQ(ours.LinkType, theirs.LinkType);
  EXPECT_EQ(ours.Error.empty(), theirs.Error.empty()) << "ours: " << ours.Error << "; libpcap: " << theirs.Error;
  ASSERT_EQ(ours.Packets.size(), theirs.Packets.size());
  for (size_t i = 0; i < ours.Packets.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i + 1));
    EXPECT_EQ(ours.Packets[i].Micros, theirs.Packets[i].Micros);
    EXPECT_EQ(ours.Packets[i].WireLength, theirs.Packets[i].WireLength);
    EXPECT_EQ(ours.Packets[i].Octets, theirs.Packets[i].Octets);
  }
}

TEST(CaptureReader, ReadsEveryFormAsLibpcapDoes) {
  struct TCase {
    const char* Name;
    TOctets Octets;
  };
  const TCase cases[] = {
      {"pcap, little-endian, microseconds", Pcap(false, false, 1)},
      {"pcap, big-endian, nanoseconds", Pcap(true, true, 1)},
      {"pcap of raw IP (101 in the file)", Pcap(false, false, 101)},
      {"pcap of version 2.1: the lengths the other way round", Pcap(false, false, 1, 1)},
      {"pcap of version 2.3: the lengths swapped where the captured one is larger", Pcap(true, false, 1, 3)},
      {"pcap with packets longer than its snapshot length", Pcap(false, true, 1, 4, 32)},
      {"pcap with the top bits of its times set", Pcap(false, false, 1, 4, 65535, true)},
      {"pcap, big-endian, with the top bits of its times set", Pcap(true, true, 1, 4, 65535, true)},
      {"pcap whose last packet breaks off", Cut(Pcap(false, false, 1), 7)},
      {"pcap whose last packet header breaks off", Cut(Pcap(false, false, 1), 61 + 9)},
      {"pcap with its file header only", Cut(Pcap(false, false, 1), 2 * 16 + 60 + 61)},
      {"pcapng, microseconds", Pcapng(false, -1, 0)},
      {"pcapng, big-endian, nanoseconds", Pcapng(true, 9, 0)},
      {"pcapng, 2^-20 s, an hour's offset", Pcapng(false, 0x94, 3600)},
      {"pcapng whose last block breaks off", Cut(Pcapng(false, 9, 0), 6)},
  };
  const auto folder = Folder();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto path = folder / "case.cap";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.Octets.data()),
                                                static_cast<std::streamsize>(c.Octets.size()));
    ExpectSameAsLibpcap(path.string(), c.Octets);
  }
  std::filesystem::remove_all(folder);
}

TEST(CaptureReader, ReadsThePublicCapturesAsLibpcapDoes) {
  if (std::string(CAPTURES_DIR).empty()) GTEST_SKIP() << "no public captures beside the source tree";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CAPTURES_DIR)) {
    const auto extension = entry.path().extension();
    if (extension != ".pcap" && extension != ".pcapng") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const TOctets octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectSameAsLibpcap(entry.path().string(), octets);
    ++read;
  }
  EXPECT_GT(read, 0);
}

TEST(CaptureReader, RefusesWhatIsNoCapture) {
  const TOctets cases[] = {{}, {0xD4, 0xC3}, {'h', 'e', 'x', ' ', '0', '5'}, {0x0A, 0x0D, 0x0D, 0x0A, 12, 0, 0, 0}};
  for (const TOctets& octets : cases) {
    TCaptureContents contents;
    std::string error;
    EXPECT_FALSE(ParseCapture(octets, contents, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace plughost
