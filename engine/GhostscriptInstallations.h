// The Ghostscript installations of the system, shown in the HKLM view of the registry as read-only
// keys Software\GPL Ghostscript\<major>.<minor, two digits> with GS_DLL (the libgs.so.<major> found
// in the system library folders) and GS_LIB (<share>/<version>/Resource/Init:<share>/<version>/lib:
// <share>/fonts), one per folder <share>/<version>. The share folder is /usr/share/ghostscript, or
// $RASTELLE_GS_SHARE when that is set.
#pragma once

#include "platform/RegFile.h"

#include <QString>

// Adds the installations' keys to the HKLM view. Only the first call does so; later ones do nothing.
void RegisterGhostscriptInstallations();

// The keys of the installations there are now (the scan is kept until the share folder changes).
platform::RegHiveData GhostscriptInstallationKeys();
// The same, found by looking at the installation folders under share now.
platform::RegHiveData ScanGhostscriptInstallations(const QString& share);
