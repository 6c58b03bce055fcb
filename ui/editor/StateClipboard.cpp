/*
 * Hands out one function-local static, which C++ constructs once even if threads race.
 */
#include "ui/editor/StateClipboard.h"

StateClipboard& stateClipboard()
{
    static StateClipboard clipboard;
    return clipboard;
}
