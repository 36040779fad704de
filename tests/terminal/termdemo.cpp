// SPDX-License-Identifier: MIT
// A small program for the terminal tests: one of the program's dialogs,
// modal, in the real terminal.
//
//     brivox_termdemo [template id] [minimum columns] [minimum rows]
//
// Ends when the dialog ends (OK, Cancel or Esc) with status 0; with status 1
// and a message when the terminal cannot be used.
#include <cstdio>
#include <cstdlib>

#include "terminal/terminal.h"
#include "window/window.h"
#include "resources/resources.h"

namespace {

brivox::BOOL DemoProc(brivox::HWND dlg, brivox::UINT msg, brivox::WPARAM wParam, brivox::LPARAM) {
    using namespace brivox;
    if (msg == WM_INITDIALOG) return 1;
    if (msg == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dlg, static_cast<int>(wParam));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brivox;
    int templateId = argc > 1 ? std::atoi(argv[1]) : IDD_ABOUT;
    auto session = StartTerminal();
    if (!session) {
        std::fprintf(stderr, "brivox: %s\n", session.error().c_str());
        return 1;
    }
    if (argc > 3) (*session)->SetMinimumSize(std::atoi(argv[2]), std::atoi(argv[3]));
    InstallResources();
    int result = DialogBox(0, templateId, HWND(), DemoProc);
    session->reset();
    std::printf("dialog ended: %d\n", result);
    return 0;
}
