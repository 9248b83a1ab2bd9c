#pragma once
// Ties the settings record `Konfig` to the registry store: defaults and first creation
// or reset of the entry, loading with the version check, saving at exit. The main window
// runs StartConfig when it is made and forwards its SaveConfig to SaveConfig; the message
// boxes are owned by `owner`, titled "Sorvane MP3", with an OK button.
//
// Read and write failures of the store (platform::RegistryError, naming the value) are
// not caught here: they leave these functions with the fields read so far kept.
#include "settingstable.h"

#include <QObject>
#include <QString>

namespace settings {

// The entry's key below HKEY_CURRENT_USER.
extern const QString ConfigKey;

// Sets `Konfig` to the default of every row of the settings table (settingstable.cpp:
// WriteTags and WriteCover on and the other flags off, ExistAction 0, Bitrate 160,
// Threads 0, Vbr -1, no FileNamePattern, both folders the context's default folder),
// creates the entry when it is missing and rewrites it with the defaults when its
// "Version" is "0.0". A stored value is never changed otherwise.
void InitConfig(QObject *owner, const SettingsContext &context);

// Reads the entry into `Konfig` row by row of the settings table, warning first when its
// version is not ConfigVersion. False, with `Konfig` unchanged and no box, only when the
// key cannot be opened. The optional rows, "Threads" (0 to MaxThreads), "Vbr" (-1 to 9),
// "InfoFrame", "WriteTags", "FileNamePattern", "OutputBesideInput", "AddMp3InFolders"
// and "WriteCover", which older entries lack, read as their defaults without a message
// when missing, of another type or out of range (a flag: other than 0 or 1;
// "FileNamePattern": also when empty).
bool LoadConfig(QObject *owner);

// Writes "Version", then the rows of the settings table in its order (with "Version",
// the eight values of the first entries: "Private", "Copyright", "Original",
// "ExistAction", "Bitrate", "OutputDir", "LastOpenDir"; then the optional ones), in one
// change of the file; when that fails, value by value, so that the error names the value
// that cannot be written, with the values before it written. False, after the box "Error
// saving configuration data.", when the key cannot be opened or created.
bool SaveConfig(QObject *owner);

// The settings of this user as a run without windows takes them: read, never written. A
// missing entry gives the defaults of `context` and nothing is created. An entry that
// cannot be read (a broken file, a required value missing or of another type) gives the
// defaults too, and `problem` says why; so does an entry of another version, whose values
// are then read as the window reads them. Shows nothing.
TKonfig ReadConfigQuietly(const SettingsContext &context, QString *problem);

// The start-up sequence of the main window's creation: InitConfig, then LoadConfig, and
// the box "Error loading configuration data." when that returns false. The defaults come
// from the context of this user unless one is given.
void StartConfig(QObject *owner, const SettingsContext &context = CurrentSettingsContext());

}  // namespace settings
