// EOSError: the operating-system layer's one exception class.
#pragma once
#include "platform/rtl/Exception.h"

// Raised by the operating-system layer when a system call, a command or a safety check fails.
ZEQ_DECLARE_EXCEPTION(EOSError, Exception)
