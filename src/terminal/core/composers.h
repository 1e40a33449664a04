#pragma once

#include "terminal/core/checksums.h"
#include "terminal/core/data_forms.h"

#include <QString>
#include <array>
#include <variant>

// What the detailed composer is asked to build.
struct TExtLineRequest {
    QString MainText;
    bool UseChecksum = false;
    bool WholeString = true;
    QString StartText; // 1-based first character of the checksum range
    QString StopText;  // 1-based last character, inclusive
    TChecksumMethod Method = TChecksumMethod::Xor;
    bool UseExtra = false;
    QString ExtraText;
    bool UseEol = false;
    int EolKind = 1; // 0 CR LF, 1 CR, 2 LF
    TDataForm Form = TDataForm::Hex;
};

// Why a line could not be built, and which field is at fault.
struct TComposeError {
    enum TField { Main, Start, Stop, Extra };
    TField Field = Main;
    QString Message;
    bool IsWarning = false; // a warning box rather than an error box
};

// Builds the bytes of the detailed composer: main string, checksum, extra
// string and end of line.
std::variant<QByteArray, TComposeError> ComposeExtLine(const TExtLineRequest& request);

// The fourteen fields of an M-LINK 5 request frame.
inline constexpr int kMLinkFieldCount = 14;
using TMLinkFields = std::array<QString, kMLinkFieldCount>;

// The initial texts of the frame fields.
TMLinkFields MLinkInitialFields();

struct TMLinkFrame {
    QString ChecksumText; // the new text of field 12
    QString LineText;     // all fourteen fields joined in the input form
};

// Builds a frame: the checksum is the XOR of fields 1..11. A refused field
// text gives the format error message.
std::variant<TMLinkFrame, QString> BuildMLinkFrame(const TMLinkFields& fields, TDataForm form);
