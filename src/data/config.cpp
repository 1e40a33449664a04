/*
 * Holds the settings as one shared record that is swapped whole. Readers copy the pointer under
 * FMutex; changes go through Config.Update, which runs copy, change and Publish under FWriteMutex.
 * SetConfigPaths comes before LoadConfig, which carries the folders over, and SaveConfig writes
 * from a single snapshot.
 */
#include "data/config.h"

#include "data/app_paths.h"
#include "data/config_reader.h"
#include "data/config_writer.h"
#include "data/text_logs.h"

TConfigStore Config;

TConfigStore::TConfigStore() : FData(std::make_shared<const TConfigData>(DefaultConfigData())) {}

std::shared_ptr<const TConfigData> TConfigStore::Snapshot() const {
    std::lock_guard lock(FMutex);
    return FData;
}

void TConfigStore::Publish(std::shared_ptr<const TConfigData> next) {
    std::lock_guard lock(FMutex);
    FData = std::move(next);
}

void SetConfigPaths(const TAppPaths& paths) {
    Config.Update([&paths](TConfigData& c) {
        c.ProgramPath = paths.ProgramPath;
        c.XMLConfigFileName = QString::fromLatin1(kConfigFileName);
        c.XMLConfigFilePath = paths.DataFolder;
        c.DataFilePath = paths.DataFolder;
    });
}

QStringList LoadConfig(const QString& path) {
    TConfigReadResult read = ReadConfigFile(path);
    for (const QString& problem : read.Problems) {
        Logs().WriteDebugLog(problem);
    }
    Config.Update([&read](TConfigData& c) {
        // Only Data is moved out, so Problems is still intact for the return. The paths are
        // restored before the assignment below replaces the whole record.
        TConfigData loaded = std::move(read.Data);
        loaded.ProgramPath = c.ProgramPath;
        loaded.DataFilePath = c.DataFilePath;
        loaded.XMLConfigFileName = c.XMLConfigFileName;
        loaded.XMLConfigFilePath = c.XMLConfigFilePath;
        c = std::move(loaded);
    });
    return read.Problems;
}

int SaveConfig(const QString& path) {
    return WriteConfigFile(path, *Config.Snapshot()) ? kConfigSaved : kConfigSaveFailed;
}
