// A plain list window's class for tests: rows from `getLine`, counted by
// `numRows`, the library's defaults for the rest.
#pragma once

#include "aui/aui.h"

constexpr AUIWindowInfo RowsInfo(decltype(AUIWindowInfo::getLine) getLine,
                                 decltype(AUIWindowInfo::numRows) numRows = AUIDefaultNumRows) {
    return {AUIBasicEvent,    AUIDefaultRefresh, getLine,           AUIDefaultMenuItem,
            AUIDefaultScroll, AUINoPaint,        AUINoPaint,        AUIDefaultModify,
            numRows,          AUIDefaultNextRow, AUINoNotify,       0,
            0,                nullptr};
}
