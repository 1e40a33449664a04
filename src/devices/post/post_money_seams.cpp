#include "devices/post/post_money_seams.h"

#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"

void TPostFiscalRegisterStandIn::DoCheck(qint32 ASumma, int APaymentType,
                                         const QString& APrintStr) {
    Logs().WriteLinkLog(QStringLiteral("Чек не напечатан: фискальный регистратор не подключен (") +
                        APrintStr + QStringLiteral(", ") + FormatMoney(ASumma) +
                        QStringLiteral(", тип оплаты ") + QString::number(APaymentType) +
                        QStringLiteral(")"));
}

void TPostNewCardDialogStandIn::ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) {
    APost.AddToLog(QStringLiteral("Окно новой карты не подключено: карта ") +
                   QString::number(ACard.Number) + QStringLiteral(" не добавлена"));
}
