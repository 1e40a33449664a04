// The terminal's outside text: its INI file ("trelvin.ini", both sections
// read into the settings) and data typed or stored in the HEX, DEC and ASCII
// forms.

#include "fuzz_support.h"
#include "terminal/core/data_forms.h"
#include "terminal/core/ini_file.h"
#include "terminal/core/port_prm.h"
#include "terminal/core/term_options.h"

namespace {

void IniFile(const QByteArray& AText) {
    TIniFile ini(QStringLiteral("trelvin.ini"));
    ini.LoadText(AText);
    TTermOpt options;
    TPortPrm prm(nullptr);
    ReadTermSettings(ini, options, prm);
    fuzz::Check(static_cast<int>(options.HEXASCII) <= 2 && static_cast<int>(options.writeData) <= 2,
                "the data forms read are known forms");
    fuzz::Check(options.wr_tp <= 2 && options.exptp <= 1, "the write and export kinds are known");
    // What is read is written back and reads the same.
    TIniFile copy(QStringLiteral("copy.ini"));
    WriteTermSettings(copy, options, prm);
    TTermOpt again;
    TPortPrm prmAgain(nullptr);
    ReadTermSettings(copy, again, prmAgain);
    fuzz::Check(again.pause_m == options.pause_m && again.delim == options.delim,
                "settings written read back the same");
}

void TypedData(const QByteArray& AText, TDataForm AForm) {
    const QString text = QString::fromUtf8(AText);
    const std::optional<QByteArray> bytes = ParseData(text, AForm);
    if (bytes && !bytes->isEmpty()) {
        fuzz::Check(ParseData(FormatData(*bytes, AForm), AForm) == *bytes,
                    "typed data shown again reads as the same bytes");
    }
    // Any bytes shown in the form read back as themselves, also when
    // appended to bytes already shown.
    const QByteArray shown = AText.left(64);
    if (!shown.isEmpty()) {
        fuzz::Check(ParseData(FormatData(shown, AForm), AForm) == shown,
                    "shown bytes read back as themselves");
        QByteArray joined = FormatData(AText.right(3), AForm).toLatin1();
        AppendData(joined, shown, AForm);
        const std::optional<QByteArray> both = ParseData(QString::fromLatin1(joined), AForm);
        fuzz::Check(AText.right(3).isEmpty() || (both && both->endsWith(shown)),
                    "appended bytes read back behind the first ones");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    const int kind = input.Range(0, 3);
    const QByteArray text = input.Rest();
    if (kind == 0) {
        IniFile(text);
    } else {
        TypedData(text, DataFormFromByte(kind - 1));
    }
    return 0;
}
