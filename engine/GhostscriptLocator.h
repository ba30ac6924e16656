// Finding the Ghostscript library to load and its search path: the driver package's ini file
// first, then the newest registered Ghostscript.
#pragma once

#include <QObject>
#include <QString>

// The product names under which Ghostscript installations are registered, in the order tried.
extern const char* const GhostscriptProducts[3];
// The oldest version accepted, as major * 100 + minor.
constexpr int kOldestGhostscriptVersion = 550;

// The ini file of the driver package: "tallow.ini" in the system folder.
QString DriverIniPath();
// A version key name as a number: "8.54" -> 854, "8.5" -> 850, "10.01" -> 1001.
int GsVersionFromKeyName(const QByteArray& name);
// A version number as a key name: 850 -> "8.50".
QByteArray GsKeyNameFromVersion(int version);

// Fills libPath and dllPath and returns true when a Ghostscript library was found.
bool LocateGhostscript(QString& libPath, QString& dllPath);
// The newest registered Ghostscript (5.50 or later): its library and search path, each at most
// 255 bytes, into buffers of 256 bytes.
bool FindGhostscriptInRegistry(char* dllPath, char* libPath);
// versions[0] holds the capacity on entry and the count on return; the numbers follow it.
bool GetGsVersions(int* versions);
// Adds one product's registered versions after position start; returns start plus their count.
int EnumGsVersions(int* versions, int start, const char* product);
// Reads one value of one product's version key, under HKCU first and then HKLM.
bool GetGsRegString(int version, const char* product, char* buffer, const char* name, int size);

// The test before a conversion: true when Ghostscript can be found; otherwise asks whether to
// open the download page of the driver package and returns false.
bool EnsureGhostscript(QObject* owner);

// The texts and places of the download question.
QString NoDriverTitle();
QString NoDriverText();
// Settings of the program: where the driver package can be had. Stored under
// HKCU\Software\Quillworks\zovodarevu\Links, with built-in defaults.
QString MakerWebSite();
QString DriverDownloadPage();
