#include "platform/vcl/format_settings.h"

char DecimalSeparator = '.';
char TimeSeparator = ':';

