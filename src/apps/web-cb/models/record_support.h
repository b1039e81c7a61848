// The record shorthands of web-cb's models, kept in cbrecords/record_support.h beside the field lists
// that web-cb's models and the console data tools share.
#pragma once

#include "cbrecords/record_support.h"
