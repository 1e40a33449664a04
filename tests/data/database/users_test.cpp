#include "accounting_fixture.h"
