// The fake console's editor and typed lines: the editor is a function of the
// test's (Fake.Editor), the lines typed are the test's list (Fake.TypedLines).

#include "fakes/fake_console.h"
#include "platform/terminal/console_editor.h"

namespace platform {

bool TerminalOnInputAndOutput() { return Fake.IsTerminal; }

EditorEnd RunEditor(const std::string& hostPath) {
    return Fake.Editor ? Fake.Editor(hostPath) : EditorEnd{EditorEnding::Exited, 127, 0};
}

bool ReadTypedLine(std::string& line) {
    if (Fake.NextTypedLine >= Fake.TypedLines.size()) return false;
    line = Fake.TypedLines[Fake.NextTypedLine++];
    return true;
}

} // namespace platform
