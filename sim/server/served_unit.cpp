#include "served_unit.h"

#include <algorithm>
#include <cstdio>

namespace vexlon::sim {

namespace {

constexpr std::uint8_t kFrameEnd = 0xC0;
// A host that writes faster than the line carries is held back by the port's buffer, as
// a real line would hold it back, once this much waits for the unit.
constexpr std::size_t kRxLimit = 4096;
// Paced bytes move in batches, so the server does not wake for every byte.
constexpr std::size_t kBatch = 64;
// A host that has the port open reads within milliseconds; bytes left unread this long have no
// reader, and a host that opens the port later must not take them for fresh reports. Once no
// one has read for that long, what is sent is dropped far sooner, until a host reads again.
constexpr std::uint64_t kUnheardUs = 2'000'000;
constexpr std::uint64_t kStillUnheardUs = 100'000;

}  // namespace

ServedUnit::ServedUnit(int number, std::unique_ptr<UnitPort> port,
                       std::unique_ptr<UnitEndpoint> unit, HangupFaults faults, bool pace,
                       unsigned latencyMs)
    : number_(number),
      unit_(std::move(unit)),
      faults_(faults),
      port_(std::move(port)),
      rxPacer_(pace),
      txPacer_(pace),
      adapter_(latencyMs) {
    unit_->transmit = [this](const std::uint8_t* data, std::size_t length) {
        if (!Live() || length == 0) return;
        if (WaitingForLine() == 0) txPacer_.Arrived(nowUs_);
        tx_.insert(tx_.end(), data, data + length);
    };
}

bool ServedUnit::WantsBytes() const {
    return rx_.size() < kRxLimit;
}

void ServedUnit::OnReady(bool bytes, bool room, std::uint64_t nowUs) {
    nowUs_ = nowUs;
    if (!Live()) return;
    if (room) txBlocked_ = false;
    if (bytes) ReadFromHost(nowUs);
}

void ServedUnit::ReadFromHost(std::uint64_t nowUs) {
    std::uint8_t buffer[4096];
    while (rx_.size() < kRxLimit) {
        const std::size_t n = port_->Read(buffer, sizeof buffer);
        if (n == 0) break;
        // A host that sends is there: what the unit says from now on is for it, and it gets the
        // patience of a host that reads, not the short one of a port nobody has read.
        unheard_ = false;
        if (rx_.empty()) rxPacer_.Arrived(nowUs);
        rx_.insert(rx_.end(), buffer, buffer + n);
        if (!contacted_) {
            contacted_ = true;
            firstContactUs_ = nowUs;
        }
    }
}

void ServedUnit::Service(std::uint64_t nowUs) {
    nowUs_ = nowUs;
    if (!Live()) return;
    if (faults_.afterMs && contacted_ && nowUs >= firstContactUs_ + *faults_.afterMs * 1000) {
        HangUp("hangup-after");
        return;
    }
    DeliverToUnit(nowUs);
    if (!Live()) return;
    unit_->Advance(nowUs / 1000);
    WriteToHost(nowUs);
    DropUnheard(nowUs);
}

void ServedUnit::DropUnheard(std::uint64_t nowUs) {
    const std::size_t unread = port_->Unread();
    // Fewer bytes waiting than at the last look means a host took some, however many were
    // written since. Waiting bytes alone prove nothing: the unit writes just before each look,
    // so a host that reads all along, only more slowly than the unit sends, always leaves some,
    // and dropping them would cut a reply it is in the middle of reading.
    const bool taken = unread < unreadAtLastLook_;
    unreadAtLastLook_ = unread;
    if (unread == 0 || taken) {
        // Bytes that were waiting are gone: a host reads the port again.
        if (unreadSinceUs_ != 0 || taken) unheard_ = false;
        unreadSinceUs_ = unread == 0 ? 0 : nowUs | 1;
        return;
    }
    if (unreadSinceUs_ == 0) unreadSinceUs_ = nowUs | 1;
    if (nowUs < unreadSinceUs_ + UnheardAfterUs()) return;
    port_->DropUnread();
    tx_.clear();
    adapter_.Clear();
    txBlocked_ = false;
    unreadSinceUs_ = 0;
    unreadAtLastLook_ = 0;
    unheard_ = true;
}

void ServedUnit::DeliverToUnit(std::uint64_t nowUs) {
    const std::size_t due = rxPacer_.Due(nowUs, rx_.size());
    if (due == 0) return;
    const std::size_t n = BytesBeforeHangupStep(rx_.data(), due);
    if (n > 0) unit_->Receive(rx_.data(), n);
    fromHost_ += n;
    if (n < due) {
        HangUp("hangup-at-step");
        return;
    }
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    rxPacer_.Consume(n);
}

std::size_t ServedUnit::BytesBeforeHangupStep(const std::uint8_t* data, std::size_t count) {
    if (!faults_.atStep) return count;
    for (std::size_t i = 0; i < count; ++i) {
        if (data[i] != kFrameEnd) {
            if (inFrame_) ++frameLength_;
            continue;
        }
        // A 0xC0 opens a frame, or closes one that holds bytes.
        if (inFrame_ && frameLength_ > 0) {
            inFrame_ = false;
            if (++steps_ == *faults_.atStep) return i;
        } else {
            inFrame_ = true;
            frameLength_ = 0;
        }
    }
    return count;
}

// The line carries the unit's bytes into the adapter, which hands them on to the host when it
// sends them; with no adapter, as soon as they are carried.
void ServedUnit::WriteToHost(std::uint64_t nowUs) {
    if (txBlocked_) return;
    const std::size_t carried = txPacer_.Due(nowUs, WaitingForLine());
    txPacer_.Consume(carried);
    adapter_.Take(carried, nowUs);
    adapter_.Advance(nowUs);
    while (adapter_.Ready() > 0) {
        const PortWrite written = port_->Write(tx_.data(), adapter_.Ready());
        if (written.taken == 0) {
            txBlocked_ = written.full;
            return;
        }
        tx_.erase(tx_.begin(), tx_.begin() + static_cast<std::ptrdiff_t>(written.taken));
        adapter_.HandedOn(written.taken);
        toHost_ += written.taken;
    }
}

std::uint64_t ServedUnit::UnheardAfterUs() const {
    return unheard_ ? kStillUnheardUs : kUnheardUs;
}

std::uint64_t ServedUnit::NextWakeUs() const {
    if (!Live()) return UnitEndpoint::kNever;
    std::uint64_t wake = UnitEndpoint::kNever;
    if (!rx_.empty()) wake = std::min(wake, rxPacer_.DueAtUs(std::min(rx_.size(), kBatch)));
    if (!txBlocked_) {
        // With an adapter, the line is watched packet by packet, so a full one goes on time.
        const std::size_t batch = adapter_.On() ? adapter_.RoomInPacket() : kBatch;
        if (const std::size_t waiting = WaitingForLine(); waiting > 0)
            wake = std::min(wake, txPacer_.DueAtUs(std::min(waiting, batch)));
        if (adapter_.Ready() > 0) wake = 0;
        wake = std::min(wake, adapter_.NextSendUs());
    }
    const std::uint64_t dueMs = unit_->NextDueMs();
    if (dueMs != UnitEndpoint::kNever) wake = std::min(wake, dueMs * 1000);
    if (faults_.afterMs && contacted_)
        wake = std::min(wake, firstContactUs_ + *faults_.afterMs * 1000);
    if (unreadSinceUs_ != 0) wake = std::min(wake, unreadSinceUs_ + UnheardAfterUs());
    return wake;
}

void ServedUnit::HangUp(const char* why) {
    port_->Close();
    rx_.clear();
    tx_.clear();
    adapter_.Clear();
    std::printf("vexlon-sim: unit %d hung up (%s)\n", number_, why);
    std::fflush(stdout);
}

}  // namespace vexlon::sim
