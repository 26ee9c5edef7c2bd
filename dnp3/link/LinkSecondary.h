#pragma once
// The master as the secondary station of each outstation's link: for one
// frame, the answer it owes at link level (ACK, NACK, LINK STATUS), whether
// the frame's user data goes on to the transport, and what is worth a
// warning. It keeps the last CONFIRMED USER DATA frame of each outstation,
// to tell a frame sent again for a lost ACK from news. It knows nothing of
// requests or hosts: what it needs of them comes with the frame.
#include <cstdint>
#include <optional>
#include <span>

#include "dnp3/link/LastOctets.h"
#include "dnp3/link/LinkFrame.h"

namespace zym {

// What the data source knows of the frame's outstation.
struct TLinkStation {
  uint16_t Own = 0;        // the master's own address; 0 takes frames to any
  bool Hears = false;      // a request hears the outstation
  bool Transmits = false;  // the data source may send to it
};

enum class TLinkOutcome : uint8_t {
  NotOurs,   // a master's frame, one for another station or from an outstation nobody hears
  Service,   // the outstation's ACK, NACK or LINK STATUS, or a link service it asked for
  Unknown,   // a primary function the master does not serve
  Damaged,   // a header that cannot be trusted
  BadCrc,    // a data block whose CRC failed: the segment, and its fragment, are lost
  Repeat,    // CONFIRMED USER DATA sent again for a lost ACK: its segment is in already
  UserData,  // the segment goes on to the transport
};

struct TLinkVerdict {
  TLinkOutcome Outcome = TLinkOutcome::NotOurs;
  std::optional<uint8_t> Reply;      // the control octet of the frame owed back, if any
  std::span<const uint8_t> Segment;  // UserData: valid until the next Take
  uint16_t ComputedCrc = 0;          // BadCrc: of the first block that failed
  uint16_t ReceivedCrc = 0;
};

class TLinkSecondary {
 public:
  // A frame whose header checked good.
  TLinkVerdict Take(const TLinkFrame& frame, const TLinkStation& station);
  // A frame whose header CRC failed: read as it came, trusted for nothing
  // but a negative acknowledgement to a primary frame that may ask for one.
  static TLinkVerdict TakeDamaged(const TLinkFrame& frame, const TLinkStation& station);
  // The port opened again: no frame of the old connection is remembered.
  void Reset() { confirmed_.Clear(); }

 private:
  TLinkVerdict TakeUserData(const TLinkFrame& frame, bool transmits);

  TLastOctets confirmed_;   // the last CONFIRMED USER DATA frame per outstation
  TLinkUserData userData_;  // of the frame taken last; its storage is kept
};

}  // namespace zym
