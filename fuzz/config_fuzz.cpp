// The reader of "config.xml": the file's bytes as windows-1251 text, the XML
// of its "data" element and every attribute's value as its record field.

#include "data/config_reader.h"
#include "data/cp1251.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TConfigAttributes attributes;
    QString error;
    ParseConfigXml(DecodeCp1251(fuzz::AsBytes(AData, ASize)), &attributes, &error);
    QStringList problems;
    const TConfigData data = ConfigFromAttributes(attributes, &problems);
    // The device lists follow their counts, whatever the file says.
    fuzz::Check(data.DeviceData.size() == size_t(data.DevicesCount) || data.DevicesCount < 0,
                "the wash post records follow their count");
    return 0;
}
