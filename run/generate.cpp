// The Generate pass: the key file and the method settled once per run, then
// a depth-first walk of the current directory that writes one line per
// directory and per selected file, or in display mode shows each checksum
// and waits for Next.
#include <cstdint>
#include <string>

#include "engine/checksum.h"
#include "engine/methods.h"
#include "engine/reader.h"
#include "formats/keycheck.h"
#include "formats/keyfile.h"
#include "patterns/patterns.h"
#include "resources/resources.h"
#include "run/passes.h"
#include "shell/state.h"

namespace brivox {
namespace {

// Recursion depth of the walk: -1 outside a run, 0 in the start directory.
int walkDepth = -1;
// The key file, open for writing for the whole run; -1 in display mode.
HFILE keyFileHandle = HFILE_ERROR;

// The rest of one Generate run's state.
struct GenerateRun {
    long keyFileSize = 0;      // bytes of whole lines in the key file
    unsigned unreadFiles = 0;  // selected files that got no line: not opened, not read, path too long
    bool writeFailed = false;  // a key file write failed; the run ended
    CHECKSUMSTATE state;
    Piece piece{};
};
GenerateRun run;

// Writes one whole line to the key file. A failed write takes back whatever
// part of the line reached the file, so the key file holds whole lines
// only, and ends the run: a key file silently missing lines would later
// verify as complete.
void WriteLine(HFILE file, const std::string& line) {
    if (WriteKeyLine(file, line).ok()) {
        run.keyFileSize += static_cast<long>(line.size());
        return;
    }
    TruncateFile(file, run.keyFileSize);
    run.writeFailed = true;
    runState = RUN_STOPPED;
}

// Creates the key file anew behind its header, or opens it at its end;
// -1 when it cannot be had (the run then goes on in display mode).
HFILE OpenKeyFile() {
    if (shell.overwriteKeyFile) {
        NewKeyFile created = CreateKeyFile(shell.keyPath);
        if (created.writeFailed) {
            run.writeFailed = true;
            runState = RUN_STOPPED;
        }
        run.keyFileSize = static_cast<long>(kKeyFileHeader.size());
        return created.file;
    }
    HFILE file = OpenKeyFileForAppend(shell.keyPath);
    if (file != HFILE_ERROR) run.keyFileSize = _llseek(file, 0, 2);
    return file;
}

// The method box's selection; no selection counts as the first method, as
// KindOfMethod counts it, so the method line names the method used.
int SelectedMethod(HWND mainWindow) {
    auto index = static_cast<int>(SendDlgItemMessage(mainWindow, IDC_METHOD, CB_GETCURSEL, 0, 0));
    return index >= 0 && index < kMethodCount ? index : 0;
}

std::string SelectedMethodName(HWND mainWindow) {
    std::string name;
    SendDlgItemMessage(mainWindow, IDC_METHOD, CB_GETLBTEXT, static_cast<WPARAM>(SelectedMethod(mainWindow)),
                       OutArg(name));
    return name;
}

// Display mode: shows the checksum and waits for Next (or Cancel).
void ShowAndPause(HWND progress, const std::string& hex) {
    SetDlgItemText(progress, run.state.width == 128 ? IDC_WIDERESULT : IDC_RESULT, hex);
    PauseWhileGoing(progress);
    if (runState == RUN_NEXT) runState = RUN_GOING;
}

// One selected file of the directory curDir (of length dirLength): its
// checksum into a file line, or shown in display mode. A file that cannot
// be opened or read gets no line and is counted for the closing warning.
void GenerateFile(HWND progress, const std::string& name, std::size_t dirLength) {
    if (dirLength + name.size() > kMaxPath) {
        ++run.unreadFiles;
        return;
    }
    shell.curDir += name;
    HFILE file = OpenForChecksum(shell.curDir);
    shell.curDir.resize(dirLength);
    if (file == HFILE_ERROR) {
        ++run.unreadFiles;
        return;
    }
    bool whole = ChecksumPieces(file, progress, run.state, run.piece);
    _lclose(file);
    if (runState == RUN_STOPPED) return;
    if (!whole) {
        ++run.unreadFiles;
        return;
    }
    std::string hex = ChecksumTextOf(run.state);
    if (keyFileHandle != HFILE_ERROR) {
        WriteLine(keyFileHandle, FileLine(name, hex));
    } else {
        ShowAndPause(progress, hex);
    }
}

// The plain files of the directory, in search order. In the start directory
// the Files list takes part in the choice; below it only the patterns do.
void GenerateFiles(HWND mainWindow, HWND progress, std::size_t dirLength) {
    FindRecord found;
    shell.curDir += "*.*";
    int more = FindFirst(shell.curDir, 0, found);
    shell.curDir.resize(dirLength);
    for (; more == 0 && runState != RUN_STOPPED; more = FindNext(found)) {
        if (!IsFileSelected(walkDepth == 0 ? mainWindow : HWND{}, found.name)) continue;
        SendMessage(progress, GVM_FILE, 0, TextArg(found.name.c_str()));
        GenerateFile(progress, found.name, dirLength);
    }
}

// Each subdirectory, depth first; names beginning with '.' are never entered.
void GenerateSubdirectories(HWND mainWindow, HWND progress, std::size_t dirLength) {
    FindRecord found;
    shell.curDir += "*.*";
    int more = FindFirst(shell.curDir, FA_DIREC, found);
    shell.curDir.resize(dirLength);
    for (; more == 0 && runState != RUN_STOPPED; more = FindNext(found)) {
        if (!(found.attrib & FA_DIREC) || found.name.starts_with('.')) continue;
        if (dirLength + found.name.size() + 1 > kMaxPath) {
            ++run.unreadFiles;
            continue;
        }
        shell.curDir += found.name;
        shell.curDir += '/';
        SendMessage(progress, GVM_DIRECTORY, 0, TextArg(shell.curDir.c_str()));
        GenerateDirectory(mainWindow, progress);
        shell.curDir.resize(dirLength);
    }
}

// Closes the key file and says what the run could not do.
void EndGenerate(HWND progress) {
    if (keyFileHandle != HFILE_ERROR) _lclose(keyFileHandle);
    keyFileHandle = HFILE_ERROR;
    if (run.writeFailed) {
        MessageBox(progress, kKeyWriteFailed, "Error", MB_OK | MB_ICONSTOP);
    } else if (run.unreadFiles > 0) {
        MessageBox(progress, std::to_string(run.unreadFiles) + " " + std::string(kUnreadFilesFormat), "Warning",
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

}  // namespace

HFILE StartGenerate(HWND mainWindow, HWND progress) {
    if (IsPatternListEmpty(IncludeList()) &&
        SendDlgItemMessage(mainWindow, IDC_FILES, LB_GETSELCOUNT, 0, 0) <= 0) {
        runState = RUN_STOPPED;
        return HFILE_ERROR;
    }
    HFILE key = HFILE_ERROR;
    HeaderTest header = TestKeyFileHeader(mainWindow, true);
    if (header == HeaderTest::WriteFailed) {  // already told; a key file without its header ends the run
        runState = RUN_STOPPED;
        return HFILE_ERROR;
    }
    if (header == HeaderTest::Passed) {
        DialogBox(0, IDD_GENOPTIONS, mainWindow, GENOPSDLGPROC);
        if (runState == RUN_STOPPED) return HFILE_ERROR;
        key = OpenKeyFile();
        if (runState == RUN_STOPPED) return key;
        if (key != HFILE_ERROR) {
            WriteLine(key, MethodLine(SelectedMethodName(mainWindow)));
            if (runState == RUN_STOPPED) return key;
        }
    }
    if (key == HFILE_ERROR) EnableWindow(GetDlgItem(progress, IDC_NEXT), 1);

    std::uint16_t kind = KindOfMethod(static_cast<int>(SendDlgItemMessage(mainWindow, IDC_METHOD, CB_GETCURSEL, 0, 0)));
    SelectMethod(kind);
    if (kind == KIND_MD4 || kind == KIND_MD5) {
        ShowWindow(GetDlgItem(progress, IDC_MSGLABEL), SW_HIDE);
        ShowWindow(GetDlgItem(progress, IDC_MSGCOLON), SW_HIDE);
        ShowWindow(GetDlgItem(progress, IDC_WIDERESULT), SW_SHOW);
    }
    ShowWindow(progress, SW_SHOW);
    UpdateWindow(progress);
    return key;
}

void GenerateDirectory(HWND mainWindow, HWND progress) {
    ++walkDepth;
    if (walkDepth == 0) {
        run = GenerateRun{};
        keyFileHandle = StartGenerate(mainWindow, progress);
    }
    const std::size_t dirLength = shell.curDir.size();
    if (runState != RUN_STOPPED && keyFileHandle != HFILE_ERROR)
        WriteLine(keyFileHandle, shell.namesOnly ? NamesOnlyDirectoryLine() : DirectoryLine(shell.curDir));
    if (runState != RUN_STOPPED) GenerateFiles(mainWindow, progress, dirLength);
    if (runState != RUN_STOPPED && shell.includeSubdirs) GenerateSubdirectories(mainWindow, progress, dirLength);
    shell.curDir.resize(dirLength);
    if (walkDepth == 0) EndGenerate(progress);
    --walkDepth;
}

BOOL GENOPSDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CheckDlgButton(dlg, IDC_NAMESONLY, shell.namesOnly ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, IDC_OVERWRITE, shell.overwriteKeyFile ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            shell.namesOnly = IsDlgButtonChecked(dlg, IDC_NAMESONLY) == BST_CHECKED;
            shell.overwriteKeyFile = IsDlgButtonChecked(dlg, IDC_OVERWRITE) == BST_CHECKED;
            EndDialog(dlg, 1);
            return 1;
        case IDCANCEL:
            runState = RUN_STOPPED;
            EndDialog(dlg, 1);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

}  // namespace brivox
