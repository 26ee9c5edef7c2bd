// Throughput of the DNP3 CRC beside the plain alternative, a slicing-by-16
// table of the same CRC written out here; of the frame checks of the
// receive path over a stream of valid frames with either CRC; and of
// building a whole READ frame.
#include <benchmark/benchmark.h>

#include <array>
#include <numeric>
#include <vector>

#include "base/zymOctets.h"
#include "dnp3/link/CrcUtils.h"
#include "dnp3/link/LinkFrame.h"

namespace {

// The alternative: CRC-16/DNP by slicing-by-16, tables built at start-up.
class TSlicing16 {
 public:
  TSlicing16() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int b = 0; b < 8; ++b) v = (v & 1) ? 0xA6BC ^ (v >> 1) : v >> 1;
      t_[0][i] = static_cast<uint16_t>(v);
    }
    for (size_t k = 1; k < 16; ++k)
      for (uint32_t i = 0; i < 256; ++i) t_[k][i] = static_cast<uint16_t>((t_[k - 1][i] >> 8) ^ t_[0][t_[k - 1][i] & 0xFF]);
  }

  uint16_t operator()(const uint8_t* p, size_t n) const {
    uint32_t r = 0;
    for (; n >= 16; n -= 16, p += 16) {
      r ^= p[0] | p[1] << 8;
      r = t_[15][r & 0xFF] ^ t_[14][r >> 8] ^ t_[13][p[2]] ^ t_[12][p[3]] ^ t_[11][p[4]] ^ t_[10][p[5]] ^
          t_[9][p[6]] ^ t_[8][p[7]] ^ t_[7][p[8]] ^ t_[6][p[9]] ^ t_[5][p[10]] ^ t_[4][p[11]] ^ t_[3][p[12]] ^
          t_[2][p[13]] ^ t_[1][p[14]] ^ t_[0][p[15]];
    }
    while (n-- > 0) r = t_[0][(r ^ *p++) & 0xFF] ^ (r >> 8);
    return static_cast<uint16_t>(r ^ 0xFFFF);
  }

 private:
  std::array<std::array<uint16_t, 256>, 16> t_{};
};

const TSlicing16 kSlicing16;

struct TLibraryCrc {
  uint16_t operator()(const uint8_t* p, size_t n) const { return zym::DnpCrc(p, n); }
};
struct TSlicingCrc {
  uint16_t operator()(const uint8_t* p, size_t n) const { return kSlicing16(p, n); }
};

std::vector<uint8_t> Octets(size_t n) {
  std::vector<uint8_t> data(n);
  std::iota(data.begin(), data.end(), uint8_t{0});
  return data;
}

// Arg: length of one call. Bytes per second over the calls.
template <class Crc>
void BM_Crc(benchmark::State& state) {
  const std::vector<uint8_t> data = Octets(static_cast<size_t>(state.range(0)));
  const Crc crc;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    benchmark::DoNotOptimize(crc(data.data(), data.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc<TLibraryCrc>)->Name("DnpCrc")->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_Crc<TSlicingCrc>)->Name("Slicing16")->Arg(16)->Arg(1 << 20);

// 64 KiB of 16-octet link blocks, one call per block, as the frame checks
// make them.
template <class Crc>
void BM_CrcOfBlocks(benchmark::State& state) {
  const std::vector<uint8_t> data = Octets(1 << 16);
  const Crc crc;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t pos = 0; pos < data.size(); pos += 16) sum += crc(data.data() + pos, 16);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 16));
}
BENCHMARK(BM_CrcOfBlocks<TLibraryCrc>)->Name("DnpCrc/blocks16");
BENCHMARK(BM_CrcOfBlocks<TSlicingCrc>)->Name("Slicing16/blocks16");

// A receive buffer of valid frames: full frames of 250 octets of user data
// and short single-block ones, alternating.
std::vector<uint8_t> FrameStream() {
  std::vector<uint8_t> stream;
  const std::vector<uint8_t> full = Octets(zym::kMaxLinkUserData);
  const std::vector<uint8_t> small = Octets(12);
  for (int i = 0; i < 256; ++i) {
    const std::vector<uint8_t>& user = i % 2 ? small : full;
    const std::vector<uint8_t> frame = zym::MakeLinkFrame(0x44, 1, 4, user);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

// Frame extraction over the buffer: find the start octets, check the
// header CRC, take the frame's length, gather the user data checking every
// block's CRC. Returns the octets of user data gathered.
template <class Crc>
size_t ExtractFrames(const std::vector<uint8_t>& stream, std::vector<uint8_t>& user, const Crc& crc) {
  size_t gathered = 0;
  size_t pos = 0;
  while (pos + zym::kLinkHeaderSize <= stream.size()) {
    const uint8_t* h = stream.data() + pos;
    if (h[0] != zym::kLinkStart0 || h[1] != zym::kLinkStart1 || zym::GetLE16(std::span<const uint8_t, 2>(h + 8, 2)) != crc(h, 8)) {
      ++pos;
      continue;
    }
    const size_t length = zym::LinkFrameLength(h[2]);
    if (pos + length > stream.size()) break;
    user.clear();
    for (size_t at = zym::kLinkHeaderSize; at + 2 <= length;) {
      const size_t left = length - at;
      const size_t block = left < zym::kLinkBlockSize + 2 ? left - 2 : zym::kLinkBlockSize;
      if (zym::GetLE16(std::span<const uint8_t, 2>(h + at + block, 2)) != crc(h + at, block)) break;
      user.insert(user.end(), h + at, h + at + block);
      at += block + 2;
    }
    gathered += user.size();
    pos += length;
  }
  return gathered;
}

template <class Crc>
void BM_ExtractFrames(benchmark::State& state) {
  const std::vector<uint8_t> stream = FrameStream();
  std::vector<uint8_t> user;
  user.reserve(zym::kMaxLinkUserData);
  const Crc crc;
  for (auto _ : state) benchmark::DoNotOptimize(ExtractFrames(stream, user, crc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ExtractFrames<TLibraryCrc>)->Name("ExtractFrames/DnpCrc");
BENCHMARK(BM_ExtractFrames<TSlicingCrc>)->Name("ExtractFrames/Slicing16");

// The same stream through the library's own frame checks, the user data
// gathered into one buffer kept across frames.
void BM_ExtractFramesLibrary(benchmark::State& state) {
  const std::vector<uint8_t> stream = FrameStream();
  zym::TLinkUserData user;
  for (auto _ : state) {
    size_t gathered = 0;
    size_t pos = 0;
    while (pos + zym::kLinkHeaderSize <= stream.size()) {
      const std::span<const uint8_t> rest(stream.data() + pos, stream.size() - pos);
      if (rest[0] != zym::kLinkStart0 || rest[1] != zym::kLinkStart1 || !zym::CheckLinkHeader(rest)) {
        ++pos;
        continue;
      }
      const size_t length = zym::LinkFrameLength(rest[2]);
      zym::GatherUserData(rest.first(length), user);
      gathered += user.Data.size();
      pos += length;
    }
    benchmark::DoNotOptimize(gathered);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ExtractFramesLibrary)->Name("ExtractFrames/LinkFrame");

void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> data = Octets(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zym::CalcCrc(34, data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(4096);

void BM_MakeLinkFrame(benchmark::State& state) {
  const std::vector<uint8_t> user = Octets(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zym::MakeLinkFrame(zym::kCtrlUnconfirmedData, 2, 1, user));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MakeLinkFrame)->Arg(6)->Arg(250);

}  // namespace
