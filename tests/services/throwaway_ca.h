#pragma once

#include <QString>

// A certificate authority made for one test, and a server certificate it
// signed for 127.0.0.1 and localhost, as PEM files in `folder`.
struct TThrowawayCa {
    QString CaFile;
    QString ServerCertFile;
    QString ServerKeyFile;
};

// Writes a fresh authority and server certificate into `folder`; empty file
// names when OpenSSL failed.
TThrowawayCa MakeThrowawayCa(const QString& folder, const QString& prefix);
