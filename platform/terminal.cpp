// The terminal session over ncurses. (First cut: the interface only.)
#include "platform/terminal.h"

namespace brivox {

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::SetMinimumSize(int, int) {}

void TerminalSession::Restore() {}

Result<std::unique_ptr<TerminalSession>> StartTerminal() {
    return Error{"brivox: the terminal screen is not built yet"};
}

}  // namespace brivox
