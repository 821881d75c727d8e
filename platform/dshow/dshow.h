#pragma once
// The capture platform: filter graphs, capture graph builder, device enumeration, media types,
// the device controls and the sample grabber. Includes every public DirectShow header.

#include "platform/com/com.h"
#include "platform/dshow/control_interfaces.h"
#include "platform/dshow/device_enumerator.h"
#include "platform/dshow/device_interfaces.h"
#include "platform/dshow/filter_interfaces.h"
#include "platform/dshow/guids.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/sample_grabber.h"
