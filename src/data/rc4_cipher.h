#pragma once

#include <QByteArray>
#include <optional>

// RC4 over a whole buffer with a fresh state (encrypting and decrypting are
// the same operation). Empty result when the cipher is not available.
std::optional<QByteArray> Rc4Transform(const QByteArray& key, const QByteArray& data);

// The key of the advertising-link file: SHA-1 of the first N bytes of the
// passphrase's UTF-16LE form, N being the passphrase's length in characters.
QByteArray AdLinkKey(const QString& passphrase);
