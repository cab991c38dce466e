// Fuzz target: the receive path of a channel. The input starts an operation (or leaves the
// channel waiting for its identification), then delivers bytes in receive events of sizes it
// chooses, runs the 10-ms tick, answers boxes with bytes arriving while they are open, and
// throws in receive errors and hang-ups.
//
// Beyond the sanitizers it checks, after every step:
// - no channel holds more bytes than its receive buffer, no frame more than the frame buffer;
// - every success line of an operation stands for a reply with the right check value and a
//   success status: the host never shows more of them than such replies arrived;
// - a reply that ends the operation as failed is never followed by that operation's success
//   line as the channel's last word;
// and at the end, that the time-out ends any operation still waiting.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/transport.h"
#include "fuzz_host.h"
#include "host/host.h"
#include "receive_script.h"
#include "reply_oracle.h"

namespace vexlon::fuzz {
namespace {

// The lines with which an operation (or one of its stages) tells that a reply was a success.
constexpr std::array<std::string_view, 12> kSuccessLines{
    "操作成功！",
    "数据下载成功！",
    "芯片 ：芯片为空！",
    "芯片 ：擦除芯片操作成功！",
    "芯片 ：编程操作成功！",
    "芯片 ：Flash数据校验成功！",
    "芯片 ：EEP数据校验成功！",
    "芯片 ：写Option Byte操作成功！",
    "芯片 ：Main Flash读取成功！",
    "芯片 ：读取EEP数据成功！",
    "芯片 ：UID=",
    "Read Option Data: ",
};

bool IsSuccessLine(std::string_view text) {
    for (std::string_view s : kSuccessLines) {
        if (text.starts_with(s)) return true;
    }
    return false;
}

// Status 0x06 is a success that still turns the gauge red; every other success line stands for
// an operation or stage that ended well.
bool IsSuccessOfAGreenEnd(std::string_view text) {
    return IsSuccessLine(text) && text != kSuccessLines[0];
}

// What a run left behind that a reset host and a new one must agree on.
struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::uint8_t> written;
    std::size_t boxes = 0;
    bool operator==(const Outcome&) const = default;
};

class Session {
  public:
    Session(test::HostFixture& f, Start start, std::uint8_t flags, std::uint16_t readLength)
        : f_(f),
          ch_(ChannelOf(flags)),
          label_(" Channel " + std::to_string(ch_) + ": "),
          firmwareDone_(" Firmware " + std::to_string(ch_) + " Upgrade Completed!") {
        static test::TempDir folder;
        PrepareHost(f_, start, flags, readLength, folder.Path());
        f_.dialogs.onBox = [this](const test::BoxRecord&) { DeliverDuringBox(); };
        StartOperation(h(), start);
        Check(false);
    }

    void Step(FuzzedDataProvider& in) {
        const auto word = in.ConsumeIntegral<std::uint16_t>();
        const auto kind = static_cast<StepKind>(word >> kStepKindShift);
        const bool wasBusy = h().ch[ch_].Busy != 0;
        bool delivered = false;
        switch (kind) {
            case StepKind::Ticks:
                for (int i = 0; i <= (word & 0x3FF); ++i)
                    Timer1Timer(h());
                break;
            case StepKind::Box:
                f_.dialogs.answers.push_back((word & 0x1000) ? BoxAnswer::Yes : BoxAnswer::Abort);
                boxBytes_ = in.ConsumeBytes<std::uint8_t>((word & 0xFFFu) + 1);
                break;
            case StepKind::ReceiveError:
                ReceiveError(h(), ch_);
                break;
            case StepKind::Hangup:
                Hangup(h(), ch_);
                break;
            default:
                Deliver(in.ConsumeBytes<std::uint8_t>((word & 0x7FFFu) % kMaxPiece + 1));
                delivered = true;
                break;
        }
        Check(delivered && wasBusy && h().ch[ch_].Busy == 0);
    }

    // With no more bytes coming, the time-out must end whatever still waits.
    void Finish() {
        if (!boxBytes_.empty()) Deliver(std::exchange(boxBytes_, {}));
        for (int i = 0; i <= 3000 && h().ch[ch_].Busy; ++i)
            Timer1Timer(h());
        Require(h().ch[ch_].Busy == 0, "an operation outlived its time-out");
    }

    Outcome Result() const {
        return {f_.host->log.NewestLines(), f_.Port(ch_).written, f_.dialogs.boxes.size()};
    }

  private:
    Host& h() { return f_.h(); }

    void Deliver(const std::vector<std::uint8_t>& bytes) {
        oracle_.Feed(bytes.data(), bytes.size());
        ReceiveData(h(), ch_, bytes.data(), bytes.size());
    }

    // Bytes that arrive while a box is open wait for the handler to return.
    void DeliverDuringBox() {
        if (boxBytes_.empty()) return;
        Deliver(std::exchange(boxBytes_, {}));
    }

    // The text of the channel's last line, without time stamp and label.
    std::string_view LastChannelText() const {
        const auto& lines = f_.host->log.NewestLines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const auto at = it->find(label_);
            if (it->starts_with("> ") && at != std::string::npos)
                return std::string_view(*it).substr(at + label_.size());
        }
        return {};
    }

    void CountNewSuccessLines() {
        const auto& lines = f_.host->log.NewestLines();
        for (; seenLines_ < lines.size(); ++seenLines_) {
            const std::string& line = lines[seenLines_];
            const auto at = line.find(label_);
            if (line.starts_with("> ") && at != std::string::npos &&
                IsSuccessLine(std::string_view(line).substr(at + label_.size())))
                ++successLines_;
            else if (line.ends_with(firmwareDone_))
                ++successLines_;
        }
    }

    void Check(bool endedByReply) {
        for (const ChannelState& c : h().ch.channels)
            Require(c.RxLength <= kReceiveBufferSize, "RxLength above the receive buffer");
        for (const LinkBuffers& link : h().links)
            Require(link.frameLength <= link.frame.size(), "frame longer than the frame buffer");
        CountNewSuccessLines();
        Require(successLines_ <= oracle_.successes(),
                "a success line without a well-formed success reply behind it");
        if (endedByReply && h().GaugeOf(ch_).red)
            Require(!IsSuccessOfAGreenEnd(LastChannelText()),
                    "an operation that ended as failed shows its success line");
    }

    test::HostFixture& f_;
    int ch_;
    std::string label_;
    std::string firmwareDone_;
    ReplyOracle oracle_;
    std::vector<std::uint8_t> boxBytes_;
    std::size_t seenLines_ = 0;
    std::size_t successLines_ = 0;
};

Outcome Run(test::HostFixture& f, const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto start =
        static_cast<Start>(in.ConsumeIntegral<std::uint8_t>() % static_cast<int>(Start::kCount));
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    const auto readLength = in.ConsumeIntegral<std::uint16_t>();
    Session session(f, start, flags, readLength);
    while (in.remaining_bytes() > 0)
        session.Step(in);
    session.Finish();
    return session.Result();
}

}  // namespace
}  // namespace vexlon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexlon::fuzz;
    static vexlon::test::HostFixture reused;
    static std::size_t runs = 0;
    ResetFixture(reused);
    const Outcome outcome = Run(reused, data, size);
    // Now and then the same input on a new host: a reset that misses some state shows here.
    if (runs++ % 256 == 0) {
        vexlon::test::HostFixture fresh;
        Require(Run(fresh, data, size) == outcome, "a reset host behaves unlike a new one");
    }
    return 0;
}
