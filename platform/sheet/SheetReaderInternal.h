// The readers behind OpenSheetFile.
#pragma once
#include "platform/sheet/SheetReader.h"

std::unique_ptr<ISheetReader> NewXlsReader(const QString& path, const TSheetLimits& limits);
std::unique_ptr<ISheetReader> NewXlsxReader(const QString& path, const TSheetLimits& limits);
std::unique_ptr<ISheetReader> NewCsvReader(const QString& path, const TCsvOptions& options, const TSheetLimits& limits);
// A spreadsheet's serial day number (1900 system) as a date and time.
Variant SheetSerialDate(double serial);
