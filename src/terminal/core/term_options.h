#pragma once

#include "terminal/core/data_forms.h"
#include "terminal/core/row_model.h"

#include <QString>

class TIniFile;
class TPortPrm;

// The settings of the terminal window, stored in section "TermOpt".
struct TTermOpt {
    TDataForm HEXASCII = TDataForm::Hex;  // form of new rows
    TDataForm writeData = TDataForm::Hex; // form of typed data
    TDataForm hint_data = TDataForm::Hex; // form of the pop-up
    bool showWrite = true;
    qint64 pause_m = 50;
    qint64 len_str = 1024;
    bool auto_scr = true;
    quint8 wr_tp = 0; // 0 simple, 1 detailed, 2 M-LINK 5
    bool wr_cycle = false;
    qint64 wr_pause = 1000;
    bool prcB = true;
    bool prcP = true;
    QString delim = QStringLiteral(";");
    quint8 kr_bt = 0x40;
    quint8 exptp = 0; // 0 rows as shown, 1 raw pieces
    TDataForm typeofexp = TDataForm::Hex;
    bool showhint = true;

    TJoinRules JoinRules() const;
};

// Reads both sections when the file has "TermOpt"; every key keeps its
// current value when it is missing or out of range. Port values go through
// the TPortPrm setters.
void ReadTermSettings(const TIniFile& ini, TTermOpt& opt, TPortPrm& prm);

// Writes every key of both sections.
void WriteTermSettings(TIniFile& ini, const TTermOpt& opt, const TPortPrm& prm);
