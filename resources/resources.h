// SPDX-License-Identifier: MIT
// The program's resources: the dialog templates, the string table and the
// icon, with the ids that the program's procedures use to reach them.
#pragma once

namespace brivox {

// Dialog templates.
inline constexpr int IDD_MAIN = 100;
inline constexpr int IDD_KEYFILE = 120;
inline constexpr int IDD_DEFAULTCRC = 130;
inline constexpr int IDD_ABOUT = 140;
inline constexpr int IDD_PROGRESS = 150;
inline constexpr int IDD_GENOPTIONS = 160;

// Strings: the main window's class name and the method names in list order,
// the 22 methods (300 to 321) and the standard algorithms (322 to 327).
inline constexpr int IDS_CLASSNAME = 200;
inline constexpr int IDS_METHOD_FIRST = 300;  // 300 to 327

// The program's icon.
inline constexpr int IDI_BRIVOX = 100;

// Control ids shared by the dialogs.
inline constexpr int IDC_INCLUDE = 101;
inline constexpr int IDC_EXCLUDE = 102;
inline constexpr int IDC_CLEARINCLUDE = 103;
inline constexpr int IDC_CLEAREXCLUDE = 104;
inline constexpr int IDC_KEYNAME = 105;
inline constexpr int IDC_METHOD = 106;
inline constexpr int IDC_FILES = 107;
inline constexpr int IDC_DIRS = 108;
inline constexpr int IDC_SUBDIRS = 109;
inline constexpr int IDC_USEKEYFILE = 110;
inline constexpr int IDC_GENERATE = 111;
inline constexpr int IDC_VERIFY = 112;
inline constexpr int IDC_KEYFILE = 113;
inline constexpr int IDC_DEFAULT = 114;
inline constexpr int IDC_ABOUT = 115;
inline constexpr int IDC_HELP = 116;
inline constexpr int IDC_CURDIR = 117;
inline constexpr int IDC_FILENAME = 121;
inline constexpr int IDC_METHODNAME = 131;
inline constexpr int IDC_CURFILE = 151;
inline constexpr int IDC_COUNT = 152;
inline constexpr int IDC_FINISH = 153;
inline constexpr int IDC_NEXT = 154;
inline constexpr int IDC_RESULT = 155;
inline constexpr int IDC_MSGLABEL = 156;
inline constexpr int IDC_MSGCOLON = 157;
inline constexpr int IDC_WIDERESULT = 158;
inline constexpr int IDC_FILEPERCENT = 159;
inline constexpr int IDC_NAMESONLY = 161;
inline constexpr int IDC_OVERWRITE = 162;

// Registers every template, string and the icon with the window layer. Call
// once before the first dialog is made (main() and tests); calling it again
// does no harm.
void InstallResources();

}  // namespace brivox
