#include "remover/version.h"
