// The host SDK stand-in: everything the plug-in includes of the host.
#pragma once

#include "rhino/on_string.h"
#include "rhino/on_uuid.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_command.h"
#include "rhino/rhino_plugin.h"
#include "rhino/rhino_version.h"
