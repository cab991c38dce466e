/*
 * Dispatches a modal form to the Qt dialog function registered under the form's name.
 */
#include "gui/form_dialogs.h"

#include <cstring>

namespace vexlon::gui {

// Searches the table by name and runs the first match. A form with no entry shows nothing and is
// marked Closed, so the caller still finds a result.
void RunFormDialog(QWidget* parent, Host& host, ModalForm& form) {
    using Runner = void (*)(QWidget*, Host&, ModalForm&);
    static const struct {
        const char* name;
        Runner run;
    } kForms[] = {
        {"CfgCPTxOptForm", RunOptionDialog}, {"TSetAddressForm", RunSetAddressDialog},
        {"TAboutForm", RunAboutDialog},      {"ChipSelForm", RunChipSelDialog},
        {"FormOfsAddr", RunOfsAddrDialog},   {"ConfigSNForm", RunConfigSNDialog},
        {"LogCfgForm", RunLogCfgDialog},
    };
    for (const auto& f : kForms) {
        if (std::strcmp(f.name, form.FormName()) == 0) {
            f.run(parent, host, form);
            return;
        }
    }
    form.modalResult = ModalForm::Result::Closed;
}

}  // namespace vexlon::gui
