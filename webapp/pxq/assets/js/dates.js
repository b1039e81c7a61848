// Dates, months and times as every page of the business applications names them to a person, in UTC
// (the store keeps its moments in UTC and the pages show them as stored):
//   PxqDates.day(v)    "30 Dec 2026"
//   PxqDates.month(v)  "Nov 2026"
//   PxqDates.time(v)   "30 Dec 2026, 00:52"
// Each takes a Date, a number of milliseconds since 1970, or one text of the forms the servers send:
// ISO moments ("2026-12-30T00:52:56Z", "2026-12-30 01:02:54", "2026-12-30"), digits ("20261230",
// "20261230005256", "202612" for a month), "12/30/2026" (month first), month names ("Nov-2026",
// "Nov-26", "Nov 2026", "November 2026"), and the 12-hour text "12/30/2026, 12:52:56 AM". A value that
// is none of these, or a year before 1000 (the stores' zero time), gives "". Served to every application
// under /<application>/pxq/js/dates.js and loaded by each layout before the application's own script.
window.PxqDates = (function () {
  "use strict";
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

  function monthOfName(name) {
    var i = MONTHS.map(function (m) { return m.toLowerCase(); }).indexOf(String(name).slice(0, 3).toLowerCase());
    return i < 0 ? 0 : i + 1;
  }

  function valid(p) {
    return p && p.year >= 1000 && p.year <= 9999 && p.month >= 1 && p.month <= 12 &&
      (p.day === undefined || (p.day >= 1 && p.day <= 31)) &&
      (p.hour === undefined || (p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59)) ? p : null;
  }

  function fromDate(d) {
    if (isNaN(d.getTime())) return null;
    return valid({ year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(),
                   hour: d.getUTCHours(), minute: d.getUTCMinutes() });
  }

  // The parts of a value: {year, month, day?, hour?, minute?}, or null.
  function parts(v) {
    if (v === null || v === undefined) return null;
    // A Date, of this window or of another one.
    if (Object.prototype.toString.call(v) === "[object Date]") return fromDate(v);
    if (typeof v === "number") return isFinite(v) ? fromDate(new Date(v)) : null;
    var t = String(v).trim(), m;
    if (!t) return null;
    // A moment with its zone ("Z" or an offset): read by the browser, shown in UTC.
    if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$/i.test(t)) return fromDate(new Date(t));
    if ((m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?)?$/.exec(t)))
      return valid({ year: +m[1], month: +m[2], day: +m[3], hour: m[4] === undefined ? undefined : +m[4],
                     minute: m[5] === undefined ? undefined : +m[5] });
    if ((m = /^(\d{4})(\d{2})(\d{2})(?:(\d{2})(\d{2})(\d{2})?)?$/.exec(t)))
      return valid({ year: +m[1], month: +m[2], day: +m[3], hour: m[4] === undefined ? undefined : +m[4],
                     minute: m[5] === undefined ? undefined : +m[5] });
    if ((m = /^(\d{4})-?(\d{2})$/.exec(t))) return valid({ year: +m[1], month: +m[2] });
    if ((m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?:,?\s+(\d{1,2}):(\d{2})(?::\d{2})?\s*([AaPp][Mm])?)?$/.exec(t))) {
      var hour = m[4] === undefined ? undefined : +m[4];
      if (hour !== undefined && m[6]) {
        if (hour < 1 || hour > 12) return null;
        hour = hour % 12 + (/^p/i.test(m[6]) ? 12 : 0);
      }
      // Month first, unless the first number cannot be a month ("30/12/2026").
      var first = +m[1] > 12;
      return valid({ year: +m[3], month: first ? +m[2] : +m[1], day: first ? +m[1] : +m[2], hour: hour,
                     minute: m[5] === undefined ? undefined : +m[5] });
    }
    if ((m = /^([A-Za-z]{3,9})[- ](\d{2}|\d{4})$/.exec(t)))
      return valid({ year: m[2].length === 2 ? 2000 + +m[2] : +m[2], month: monthOfName(m[1]) });
    if ((m = /^(\d{1,2})[- ]([A-Za-z]{3,9})[- ](\d{4})$/.exec(t)))
      return valid({ year: +m[3], month: monthOfName(m[2]), day: +m[1] });
    return null;
  }

  function two(n) { return (n < 10 ? "0" : "") + n; }

  function month(v) {
    var p = parts(v);
    return p ? MONTHS[p.month - 1] + " " + p.year : "";
  }

  function day(v) {
    var p = parts(v);
    return p && p.day !== undefined ? p.day + " " + MONTHS[p.month - 1] + " " + p.year : "";
  }

  // A value without its time of day shows as its day.
  function time(v) {
    var p = parts(v);
    if (!p || p.day === undefined) return "";
    var d = p.day + " " + MONTHS[p.month - 1] + " " + p.year;
    return p.hour === undefined ? d : d + ", " + two(p.hour) + ":" + two(p.minute);
  }

  return { day: day, month: month, time: time };
})();
