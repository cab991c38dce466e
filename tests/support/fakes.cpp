#include "fakes.h"

#include <algorithm>

namespace vexlon::test {

BoxAnswer FakeDialogs::MessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons) {
    boxes.push_back({text, icon, buttons});
    if (onBox) onBox(boxes.back());
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (answers.empty()) return BoxAnswer::Abort;
    BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<FileDialogResult> FakeDialogs::OpenFile(const FileDialogRequest& request) {
    openRequests.push_back(request);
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
    if (it != modalScripts.end())
        it->second(form);
    else
        form.modalResult = ModalForm::Result::Closed;
}

bool FakeSerialPort::Write(const std::uint8_t* data, std::size_t length) {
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

PortAccess FakeSerialDevices::Probe(const std::string& portName) {
    if (std::find(forbidden.begin(), forbidden.end(), portName) != forbidden.end())
        return PortAccess::NoPermission;
    return TestOpen(portName) ? PortAccess::Usable : PortAccess::Refused;
}

}  // namespace vexlon::test
