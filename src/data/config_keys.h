#pragma once

#include "data/config.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

// Flags of a key in the tables.
enum TKeyFlag : unsigned {
    kKeyWriteOnly = 1,      // written from the field, never read back
    kKeyNegativeAsZero = 2, // a negative value in the file reads as 0
};

// A walk over every attribute of "config.xml". The key tables name each
// attribute once, with its field and default, by calling Field() and Array();
// the reader and the writer of the file implement the two value hooks.
//
// Keys get the current suffix ("_<n>" of a device or a bonus tier); array
// elements add "_<k>" after it.
class TKeyVisitor {
public:
    virtual ~TKeyVisitor() = default;

    // True for the reader: lists are sized from their counts before their
    // entries are visited.
    virtual bool Loading() const = 0;

    void SetSuffix(const QString& suffix) { FSuffix = suffix; }

    void Field(const QString& key, int32_t& field, int32_t def = 0, unsigned flags = 0);
    void Field(const QString& key, uint16_t& field, uint16_t def = 0, unsigned flags = 0);
    void Field(const QString& key, uint8_t& field, uint8_t def = 0, unsigned flags = 0);
    void Field(const QString& key, QString& field, const QString& def = {}, unsigned flags = 0);

    // A count of list entries: values outside 0 ... max are clamped.
    void Count(const QString& key, int32_t& field, int32_t def, int32_t max);

    // Elements 0 ... count - 1 of an array, with no defaults (0 or empty) or
    // one default per element.
    template <class T, std::size_t N>
    void Array(const QString& key, std::array<T, N>& values, std::size_t count = N,
               const QString* defaults = nullptr) {
        for (std::size_t k = 0; k < count && k < N; ++k) {
            const QString full = key + FSuffix + '_' + QString::number(k);
            if constexpr (std::is_same_v<T, QString>) {
                Text(full, values[k], defaults ? defaults[k] : QString(), 0);
            } else {
                qint64 value = values[k];
                Number(full, value, 0, Min<T>(), Max<T>(), 0);
                values[k] = static_cast<T>(value);
            }
        }
    }

protected:
    // `value` holds the field's value; the reader replaces it with the value
    // read (or the default) within min ... max.
    virtual void Number(const QString& key, qint64& value, qint64 def, qint64 min, qint64 max,
                        unsigned flags) = 0;
    virtual void Text(const QString& key, QString& value, const QString& def, unsigned flags) = 0;

    // True when an out-of-range value is to be clamped rather than refused.
    static bool ClampsOutOfRange(unsigned flags);

private:
    template <class T> static qint64 Min() { return std::numeric_limits<T>::min(); }
    template <class T> static qint64 Max() { return std::numeric_limits<T>::max(); }
    template <class T> void NumberField(const QString& key, T& field, T def, unsigned flags);

    QString FSuffix;
};

// Walks every stored setting of the record in file order: the scalar
// settings, the robot bonuses, both bonus tier lists, every wash post,
// exchange terminal and vacuum post, and the operation captions. The reader
// sizes the lists from their (clamped) counts first.
void WalkConfigKeys(TConfigData& config, TKeyVisitor& visitor);

// The key tables of one device record; the caller sets the suffix "_<n>".
void WalkDeviceKeys(TDeviceData& device, TKeyVisitor& visitor);
void WalkExchDeviceKeys(TExchDeviceData& device, TKeyVisitor& visitor);
void WalkDustDeviceKeys(TDustDeviceData& device, TKeyVisitor& visitor);
