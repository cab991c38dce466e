/*
 * Gathers every data record as an address, a line and the offset of its hex digits in the text,
 * without decoding them, so that a refused file writes nothing. Place checks the whole set first:
 * against the buffer when there is no window, or, with a window, by measuring how much falls
 * inside and asking the window's judge. In both cases it checks that overlapping records agree
 * byte for byte. CheckOverlaps sorts the spans by address, then by line, and Measure, PlaceInside
 * and Place's own loop take them in that order. Only after all checks pass are digits decoded,
 * straight into the buffer.
 */
#include "target/objfile_spans.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/format.h"
#include "target/objfile_text.h"

namespace vexlon::objfile {
namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

}  // namespace

// The estimate assumes about one span per 40 characters of text, so most files need no regrowth.
SpanList::SpanList(std::string_view text) : text_(text) {
    // A data record of 16 bytes takes about 44 characters.
    spans_.reserve(text.size() / 40);
}

bool SpanList::Add(std::uint64_t address, const char* digits, std::size_t size, std::size_t line) {
    // A record with no data adds nothing and is not a failure.
    if (size == 0) return true;
    // The end may reach 2^32 but not pass it: address 0xFFFFFFF0 with 16 bytes is taken, while
    // 0xFFFFFFF8 with 16 bytes is refused.
    if (address + size > kAddressSpace) return false;
    // The digits are kept as an offset from the start of the text, so the text must stay in place
    // until the spans are decoded.
    spans_.push_back({static_cast<std::uint32_t>(address),
                      static_cast<std::uint32_t>(digits - text_.data()),
                      static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(line)});
    return true;
}

void SpanList::Decode(const Span& s, std::uint8_t* out) const {
    DecodeDigits(text_.data() + s.digits, s.size, out);
}

bool SpanList::CheckBounds(std::uint32_t base, std::size_t bufferSize, LoadResult* result) const {
    for (const Span& s : spans_) {
        const std::uint64_t last = std::uint64_t{s.address} + s.size - 1;
        std::string reason;
        // Below-base is tested first so that address - base cannot wrap; the next test compares
        // size with bufferSize before subtracting, so bufferSize - size cannot wrap either. With
        // bufferSize 0x100, index 0xF8 and 16 bytes, 0xF8 > 0xF0 refuses the span.
        if (s.address < base) {
            reason = Format("data at 0x%08X lie below the base address 0x%08X", s.address,
                            static_cast<unsigned>(base));
        } else if (const std::size_t index = s.address - base;
                   s.size > bufferSize || index > bufferSize - s.size) {
            reason = Format(
                "data at 0x%08X..0x%08llX lie beyond the end of the buffer (0x%zX bytes from "
                "0x%08X)",
                s.address, static_cast<unsigned long long>(last), bufferSize,
                static_cast<unsigned>(base));
        } else {
            continue;
        }
        result->error = LineError(s.line, reason);
        return false;
    }
    return true;
}

// The refusal of span i (in address order), whose byte at the address differs from the one an
// earlier span put there; the two lines are named in file order.
std::string SpanList::ConflictError(std::size_t i, std::uint64_t at, unsigned byte,
                                    unsigned earlierByte) const {
    struct Claim {
        std::size_t line;
        unsigned byte;
    } first{0, earlierByte}, second{spans_[i].line, byte};
    // Spans are in address order, so this searches backwards from span i for the nearest earlier
    // span that covers the conflicting address and takes its line.
    for (std::size_t j = i; j-- > 0;) {
        const Span& s = spans_[j];
        if (s.address <= at && at < std::uint64_t{s.address} + s.size) {
            first.line = s.line;
            break;
        }
    }
    // The two claims are reported in file order, and the error is attached to the later line.
    if (second.line < first.line) std::swap(first, second);
    return LineError(second.line, Format("overlapping records give address 0x%08llX different "
                                         "bytes (0x%02X on line %zu, 0x%02X on line %zu)",
                                         static_cast<unsigned long long>(at), first.byte,
                                         first.line, second.byte, second.line));
}

// Walks the spans in address order. A run is a chain of overlapping spans; its bytes are
// decoded only once an overlap shows up, and every later span of the run is compared with
// them: linear in the data however the records overlap, and free for files without overlaps.
bool SpanList::CheckOverlaps(LoadResult* result) {
    // Ties are broken by line, so spans at one address keep file order and the span compared is
    // always the later one.
    const auto byAddress = [](const Span& a, const Span& b) {
        return a.address != b.address ? a.address < b.address : a.line < b.line;
    };
    // Files already in ascending address order skip the sort.
    if (!std::is_sorted(spans_.begin(), spans_.end(), byAddress))
        std::sort(spans_.begin(), spans_.end(), byAddress);
    std::vector<std::uint8_t> run;
    bool runDecoded = false;
    std::uint64_t runStart = 0;
    std::uint64_t runEnd = 0;
    std::array<std::uint8_t, kMaxRecordBytes> data;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const Span& s = spans_[i];
        const std::uint64_t end = std::uint64_t{s.address} + s.size;
        // A span starting at or past runEnd starts a new run without decoding anything: spans at
        // 0x00..0x0F and 0x10..0x1F touch but do not overlap.
        if (i == 0 || s.address >= runEnd) {
            runStart = s.address;
            runEnd = end;
            runDecoded = false;
            continue;
        }
        // The run has not grown since it started, so it is exactly span i - 1, which is decoded
        // now, at its first overlap.
        if (!runDecoded) {  // the run is one span so far
            run.resize(spans_[i - 1].size);
            Decode(spans_[i - 1], run.data());
            runDecoded = true;
        }
        Decode(s, data.data());
        // shared counts the bytes of s inside the run: for a run 0x100..0x10F and a 16-byte span
        // at 0x108, 8 bytes are compared with run[8..15], the other 8 are appended, and runEnd
        // becomes 0x118.
        const auto shared = static_cast<std::size_t>(std::min(end, runEnd) - s.address);
        const std::uint8_t* before = run.data() + (s.address - runStart);
        const auto diff = std::mismatch(data.data(), data.data() + shared, before);
        if (diff.first != data.data() + shared) {
            const std::uint64_t at =
                s.address + static_cast<std::uint64_t>(diff.first - data.data());
            result->error = ConflictError(i, at, *diff.first, *diff.second);
            return false;
        }
        // Only the part past runEnd is appended, so run stays a contiguous copy of
        // runStart..runEnd - 1.
        if (end > runEnd) {
            run.insert(run.end(), data.data() + shared, data.data() + s.size);
            runEnd = end;
        }
    }
    return true;
}

// Walks the spans in address order (CheckOverlaps sorted them), counting every address once.
void SpanList::Measure(std::uint64_t first, std::uint64_t last, FileExtent* extent) const {
    std::uint64_t covered = 0;  // every address below it has been counted
    extent->low = spans_.front().address;
    for (const Span& s : spans_) {
        // start skips addresses an earlier span already counted: spans 0x0..0xF and 0x8..0x17
        // count 16 and then 8 bytes, 24 in all.
        const std::uint64_t start = std::max<std::uint64_t>(s.address, covered);
        const std::uint64_t end = std::uint64_t{s.address} + s.size;
        // A span lying wholly inside counted addresses adds nothing and leaves covered as it was.
        if (end <= start) continue;
        extent->bytes += end - start;
        const std::uint64_t in = std::max(start, first);
        // last is inclusive, hence last + 1 as the exclusive end.
        const std::uint64_t out = std::min(end, last + 1);
        if (out > in) extent->inside += out - in;
        covered = end;
    }
    // covered only ever rises to the largest end seen, so high is the last address any span holds.
    extent->high = static_cast<std::uint32_t>(covered - 1);
}

LoadResult SpanList::PlaceInside(std::uint32_t base, std::uint8_t* buffer, std::uint64_t first,
                                 std::uint64_t last) const {
    LoadResult result;
    // low starts past the window so that min finds the first byte placed; Place calls this only
    // when inside is non-zero.
    std::uint64_t low = last + 1;
    std::uint64_t high = 0;
    std::array<std::uint8_t, kMaxRecordBytes> data;
    for (const Span& s : spans_) {
        const std::uint64_t from = std::max<std::uint64_t>(s.address, first);
        const std::uint64_t to =
            std::min<std::uint64_t>(std::uint64_t{s.address} + s.size - 1, last);
        if (to < from) continue;
        Decode(s, data.data());
        // The slice from..to is copied from data offset from - s.address to buffer index from -
        // base.
        std::copy(data.data() + (from - s.address), data.data() + (to - s.address) + 1,
                  buffer + (from - base));
        low = std::min(low, from);
        high = std::max(high, to);
    }
    result.ok = true;
    result.low = static_cast<std::uint32_t>(low);
    result.high = static_cast<std::uint32_t>(high);
    return result;
}

LoadResult SpanList::Place(std::uint32_t base, std::uint8_t* buffer, std::size_t bufferSize,
                           const LoadWindow* window, FileExtent extent) {
    if (spans_.empty()) return Refused("the file holds no data records");
    LoadResult result;
    // With a window the bounds check is skipped, since bytes outside the clipped window are
    // counted and never placed.
    if (window == nullptr && !CheckBounds(base, bufferSize, &result)) return result;
    // Also sorts the spans, which both paths below rely on.
    if (!CheckOverlaps(&result)) return result;
    if (window != nullptr) {
        // The window never reaches past the buffer, whatever the caller asked for.
        const std::uint64_t first = std::max<std::uint64_t>(window->first, base);
        const std::uint64_t last =
            std::min<std::uint64_t>(window->last, std::uint64_t{base} + bufferSize - 1);
        Measure(first, last, &extent);
        if (window->judge)
            if (std::string why = window->judge(extent); !why.empty()) return Refused(why);
        if (extent.inside == 0) return Refused("no byte of the file lies inside the window");
        return PlaceInside(base, buffer, first, last);
    }
    std::uint32_t low = spans_.front().address;
    std::uint64_t high = 0;
    for (const Span& s : spans_) {
        // Every span passed CheckBounds, so it decodes straight into the buffer; overlapping spans
        // write identical bytes, as CheckOverlaps confirmed.
        Decode(s, buffer + (s.address - base));
        low = std::min(low, s.address);
        high = std::max(high, std::uint64_t{s.address} + s.size - 1);
    }
    result.ok = true;
    result.low = low;
    result.high = static_cast<std::uint32_t>(high);
    return result;
}

}  // namespace vexlon::objfile
