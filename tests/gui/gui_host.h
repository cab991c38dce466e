// A host for window tests whose message boxes and modal forms are the window's own Qt dialogs,
// so a test meets them as the operator does. File dialogs are answered by the test; ports,
// device list and clock stay fakes.
#pragma once

#include <deque>
#include <optional>

#include "gui/gui_dialogs.h"
#include "host_fixture.h"

namespace vexlon::test {

class GuiDialogsWithFileAnswers : public gui::GuiDialogs {
  public:
    std::deque<std::optional<FileDialogResult>> openAnswers;
    std::deque<std::optional<FileDialogResult>> saveAnswers;

    std::optional<FileDialogResult> OpenFile(const FileDialogRequest&) override {
        return Next(openAnswers);
    }
    std::optional<FileDialogResult> SaveFile(const FileDialogRequest&) override {
        return Next(saveAnswers);
    }

  private:
    static std::optional<FileDialogResult> Next(std::deque<std::optional<FileDialogResult>>& q) {
        if (q.empty()) return std::nullopt;
        auto answer = q.front();
        q.pop_front();
        return answer;
    }
};

struct GuiHostFixture : HostFixture {
    GuiDialogsWithFileAnswers gui;

    GuiHostFixture() {
        Platform p{clock, random, gui, devices, {}};
        for (int i = 0; i < kMaxChannels; ++i)
            p.ports[static_cast<std::size_t>(i)] = &ports[static_cast<std::size_t>(i)];
        // As the window's program makes it: the hold and the records hear the channels.
        host = MakeStation(p);
        gui.SetHost(host.get());
    }
};

}  // namespace vexlon::test
