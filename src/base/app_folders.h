#pragma once
// Where the program reads its shipped data files and where it keeps the files it writes: one
// lookup for the windows, labelctl and the demo.
//
// Shipped data (read only), the first that applies:
//   1. $LABELTOOL_DATA, a folder laid out like the installed one (files/, icons/);
//   2. the program's own folder when it holds files/ (a build folder or a portable copy);
//   3. ../share/labeltool/ beside the program's bin/ folder (an installed program).
// Files the program writes (the printer list, ...): the data's files/ folder when it may be
// written and is not an installed share folder, so a portable copy keeps its own list; else
// $XDG_CONFIG_HOME/labeltool/ (~/.config/labeltool/). Conversion output (the picture file) goes
// beside the program in the first case, else to $XDG_CACHE_HOME/labeltool/ (~/.cache/labeltool/).
#include <QString>

// What the lookup reads from the environment; tests give their own.
struct FolderEnvironment {
  QString dataOverride;  // $LABELTOOL_DATA, empty when unset
  QString configHome;    // $XDG_CONFIG_HOME, or ~/.config
  QString cacheHome;     // $XDG_CACHE_HOME, or ~/.cache
  static FolderEnvironment fromSystem();
};

// Every folder ends with '/'.
struct AppFolders {
  enum class Source { Override, BesideProgram, Installed };
  Source source = Source::BesideProgram;
  QString AppFolder;      // the folder that holds the program file
  QString FilesFolder;    // the shipped data files
  QString IconsFolder;    // the shipped icon
  QString WriteFolder;    // the printer list and every other file the program keeps
  QString ScratchFolder;  // conversion output, such as the picture file

  // Everything in and beside the program's folder, as a portable copy keeps it; `filesFolder`
  // defaults to appFolder + "files/".
  static AppFolders beside(const QString &appFolder, const QString &filesFolder = QString());
  // True when written files live in the user's own folder rather than beside the data.
  bool inUserFolder() const { return WriteFolder != FilesFolder; }
};

inline constexpr const char kDataOverrideVariable[] = "LABELTOOL_DATA";
inline constexpr const char kInstalledDataFolder[] = "../share/labeltool/";
inline constexpr const char kUserFolderName[] = "labeltool/";

// The folders of a program in `programFolder`. `filesOverride` (labelctl --files) names the data
// files' folder in place of the one found.
AppFolders LocateFolders(const QString &programFolder, const FolderEnvironment &env,
                         const QString &filesOverride = QString());

// Makes the user's folders when written files live there, and copies the shipped defaults of
// the files the program writes (a printer list or settings file laid beside the data) that the user has not got
// yet; the shipped files stay as they are. False with a reason when a folder cannot be made.
bool PrepareWriteFolder(const AppFolders &folders, QString *error = nullptr);
