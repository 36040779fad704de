// File, directory and settings services; see files.h.
#include "platform/files.h"
