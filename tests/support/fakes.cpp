/*
 * Test fakes that record what the code under test asks of the clock, dialogs, serial port and
 * device list, and answer it from queues the test fills. FakeClock advances a simulated
 * millisecond count, running scripted events in time order between the steps of a 10-ms tick.
 * FakeDialogs pops the queued answers for boxes and file dialogs, and with nothing queued it gives
 * the refusing answer.
 */
#include "fakes.h"

#include <algorithm>

namespace vexlon::test {

// Runs everything due up to now plus milliseconds in time order. Example: at ms 23, Wait(20) gives
// an end of 43; ticks fall at 30 and 40, and an event due at 30 runs before the tick at 30.
void FakeClock::Wait(unsigned milliseconds) {
    ++waits;
    const std::uint64_t end = ms + milliseconds;
    for (;;) {
        // The next multiple of 10 strictly after ms: 23 gives 30, and 30 gives 40.
        const std::uint64_t nextStep = (ms / 10 + 1) * 10;
        const bool step = onTenMs && nextStep <= end;
        const auto event = events_.begin();
        const bool scripted = event != events_.end() && event->first <= end;
        if (!step && !scripted) break;
        // A scripted event due at a step runs before the step, as the port's event was queued
        // before the timer's.
        if (scripted && (!step || event->first <= nextStep)) {
            // An event already overdue runs at the current time instead of moving the clock back.
            ms = std::max(ms, event->first);
            // Taken off the queue before it runs: the event may schedule more or wait itself.
            const std::function<void()> run = std::move(event->second);
            events_.erase(event);
            run();
        } else {
            ms = nextStep;
            onTenMs();
        }
    }
    // max, since a nested Wait inside an event or tick may already have moved ms past end.
    ms = std::max(ms, end);
}

void FakeClock::After(std::uint64_t delay, std::function<void()> event) {
    events_.emplace(ms + delay, std::move(event));
}

BoxAnswer FakeDialogs::MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) {
    // By index: boxes opened while this one waits move the vector.
    const std::size_t index = boxes.size();
    boxes.push_back({text, icon, buttons, BoxAnswer::Ok});
    if (onBox) onBox(boxes.back());
    if (clock && boxOpenMs) clock->Wait(boxOpenMs);
    BoxAnswer a = BoxAnswer::Ok;
    // A box with only Ok always answers Ok; otherwise, with no queued answer, YesNo gets No and
    // any other set of buttons gets Abort.
    if (buttons != BoxButtons::Ok) {
        a = buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Abort;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
    }
    if (index < boxes.size()) boxes[index].answer = a;
    return a;
}

std::optional<FileDialogResult> FakeDialogs::OpenFile(const FileDialogRequest& request) {
    openRequests.push_back(request);
    // With no queued answer the dialog returns no result, as if it were cancelled.
    if (openAnswers.empty()) return std::nullopt;
    auto a = openAnswers.front();
    openAnswers.pop_front();
    return a;
}

std::optional<FileDialogResult> FakeDialogs::SaveFile(const FileDialogRequest& request) {
    saveRequests.push_back(request);
    if (saveAnswers.empty()) return std::nullopt;
    auto a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
}

void FakeDialogs::ShowModal(ModalForm& form) {
    modalShown.push_back(form.FormName());
    auto it = modalScripts.find(form.FormName());
    // Forms with no script are closed without input.
    if (it != modalScripts.end())
        it->second(form);
    else
        form.modalResult = ModalForm::Result::Closed;
}

bool FakeSerialPort::Write(const std::uint8_t* data, std::size_t length) {
    // A closed port refuses the write and records nothing; otherwise the bytes are appended before
    // onWrite sees them, so a reply handler can read written.
    if (!open) return false;
    ++writes;
    written.insert(written.end(), data, data + length);
    if (onWrite) onWrite(data, length);
    return true;
}

bool FakeSerialDevices::TestOpen(const std::string& portName) {
    return std::find(busy.begin(), busy.end(), portName) == busy.end() &&
           std::find(forbidden.begin(), forbidden.end(), portName) == forbidden.end();
}

// Forbidden names report NoPermission before the busy check runs; other names are Refused when
// busy, and Usable otherwise.
PortAccess FakeSerialDevices::Probe(const std::string& portName) {
    if (std::find(forbidden.begin(), forbidden.end(), portName) != forbidden.end())
        return PortAccess::NoPermission;
    return TestOpen(portName) ? PortAccess::Usable : PortAccess::Refused;
}

}  // namespace vexlon::test
