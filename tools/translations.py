#!/usr/bin/env python3
"""Writes assets/translations/en.json and fa.json from one table, so that both languages always hold
the same keys with the same placeholders. Edit the table, then run: tools/translations.py
"""
import json
import os

T = {
    # key: (English, Persian)
    "a11y.reveal": ("Show in folder", "نمایش در پوشه"),
    "a11y.clearSearch": ("Clear the search", "پاک کردن جست‌وجو"),
    "a11y.sections": ("Sections", "بخش‌ها"),
    "app.tagline": ("A clean disk, a calm machine", "دیسکی تمیز، سیستمی آرام"),
    "app.version": ("Version {version}", "نسخهٔ {version}"),
    "about.title": ("About", "درباره"),
    "about.description": ("Velarin finds what clutters your disk, shows where the space went and helps you remove it safely.",
                          "ولارین آنچه دیسک شما را شلوغ کرده پیدا می‌کند، نشان می‌دهد فضا کجا رفته و کمک می‌کند آن را با خیال راحت پاک کنید."),
    "about.developer": ("Developer", "توسعه‌دهنده"),
    "about.contact": ("Contact", "تماس"),
    "about.copyright": ("© 2026 Velarin. Free software: you may share and change it under the GNU General Public License, version 3 or later.",
                        "© ۲۰۲۶ ولارین. نرم‌افزار آزاد: می‌توانید آن را طبق مجوز عمومی همگانی گنو (GPL)، نسخهٔ ۳ یا بالاتر، همرسانی و دگرگون کنید."),
    "apps.title": ("Uninstaller", "حذف برنامه‌ها"),
    "apps.subtitle": ("Remove applications together with what they leave behind", "برنامه‌ها را همراه با باقی‌مانده‌هایشان حذف کنید"),
    "apps.count": ("{count} apps · {size}", "{count} برنامه · {size}"),
    "apps.done": ("{name} was uninstalled", "{name} حذف شد"),
    "apps.hideApple": ("Hide system apps", "پنهان کردن برنامه‌های سیستمی"),
    "apps.leftovers": ("Leftovers", "باقی‌مانده‌ها"),
    "apps.leftoversHint": ("Files this app keeps outside its bundle. Weak matches are not selected.",
                           "فایل‌هایی که این برنامه بیرون از بستهٔ خود نگه می‌دارد. موارد با تطابق ضعیف انتخاب نمی‌شوند."),
    "apps.loadingLeftovers": ("Looking for leftovers…", "در حال جست‌وجوی باقی‌مانده‌ها…"),
    "apps.noLeftovers": ("No leftovers found", "باقی‌مانده‌ای پیدا نشد"),
    "apps.runningUninstaller": ("Quit the app before you uninstall it.", "پیش از حذف، برنامه را ببندید."),
    "apps.systemApp": ("System app", "برنامهٔ سیستمی"),
    "apps.uninstall": ("Uninstall", "حذف برنامه"),
    "apps.uninstallConfirm": ("Uninstall {name}?", "{name} حذف شود؟"),
    "apps.uninstallConfirmBody": ("{count} items, {size} in all, will be removed.", "{count} مورد با حجم کل {size} پاک می‌شود."),
    "common.allClear": ("All clear", "همه‌چیز مرتب است"),
    "common.b": ("B", "بایت"),
    "common.kb": ("KB", "کیلوبایت"),
    "common.mb": ("MB", "مگابایت"),
    "common.gb": ("GB", "گیگابایت"),
    "common.tb": ("TB", "ترابایت"),
    "common.cancel": ("Cancel", "انصراف"),
    "common.systemDisk": ("System", "سیستم"),
    "common.chooseFolder": ("Choose folder", "انتخاب پوشه"),
    "common.close": ("Close", "بستن"),
    "common.daysAgo": ("{count} days ago", "{count} روز پیش"),
    "common.delete": ("Delete", "حذف"),
    "common.deleteConfirmTitle": ("Delete {count} items?", "{count} مورد حذف شود؟"),
    "common.deleteConfirmTrash": ("{size} will be moved to the Trash and then removed from it.",
                                  "{size} به سطل زباله منتقل و سپس از آن پاک می‌شود."),
    "common.deleteConfirmPermanent": ("{size} will be deleted permanently. This cannot be undone.",
                                      "{size} برای همیشه پاک می‌شود. این کار برگشت‌پذیر نیست."),
    "common.deselectAll": ("Deselect all", "لغو انتخاب همه"),
    "common.error": ("Something went wrong", "مشکلی پیش آمد"),
    "common.failedCount": ("{count} items could not be removed", "{count} مورد پاک نشد"),
    "common.files": ("{count} files", "{count} فایل"),
    "common.free": ("Free", "آزاد"),
    "common.freed": ("{size} freed", "{size} آزاد شد"),
    "common.items": ("{count} items", "{count} مورد"),
    "common.loading": ("Loading…", "در حال بارگذاری…"),
    "common.nothingFound": ("Nothing found", "چیزی پیدا نشد"),
    "common.of": ("of", "از"),
    "common.openPrivacy": ("Open Privacy Settings", "باز کردن تنظیمات حریم خصوصی"),
    "common.openTrash": ("Open Trash", "باز کردن سطل زباله"),
    "common.permissionHint": ("Some folders could not be read. Give Velarin Full Disk Access in System Settings › Privacy & Security.",
                              "برخی پوشه‌ها خوانده نشد. در تنظیمات سیستم › حریم خصوصی و امنیت، به ولارین دسترسی کامل به دیسک بدهید."),
    "common.permissionHintLinux": ("Some folders could not be read: they belong to another user or to the system. Their owner, or an administrator, can clean them.",
                                   "برخی پوشه‌ها خوانده نشد: متعلق به کاربر دیگر یا سیستم‌اند. مالک آن‌ها یا مدیر سیستم می‌تواند پاکشان کند."),
    "common.remove": ("Remove", "حذف"),
    "common.rescan": ("Scan again", "اسکن دوباره"),
    "common.scan": ("Scan", "اسکن"),
    "common.scanning": ("Scanning…", "در حال اسکن…"),
    "common.searchHint": ("Search", "جست‌وجو"),
    "common.selectAll": ("Select all", "انتخاب همه"),
    "common.selected": ("{count} selected · {size}", "{count} انتخاب‌شده · {size}"),
    "common.stop": ("Stop", "توقف"),
    "common.stopped": ("Scan stopped — showing what was found so far", "اسکن متوقف شد — آنچه تا این لحظه پیدا شده نمایش داده می‌شود"),
    "common.stoppedTitle": ("Scan stopped", "اسکن متوقف شد"),
    "common.stoppedEmpty": ("Nothing was found before the scan stopped. Scan again to look through everything.",
                            "پیش از توقف اسکن چیزی پیدا نشد. برای جست‌وجوی همه‌جا دوباره اسکن کنید."),
    "common.today": ("Today", "امروز"),
    "common.total": ("Total", "کل"),
    "common.trashLeftTitle": ("Some items stayed in the Trash", "برخی موارد در سطل زباله ماندند"),
    "common.trashLeftBody": ("{count} items ({size}) reached the Trash but could not be removed from it. Empty the Trash to free that space.",
                             "{count} مورد ({size}) به سطل زباله رفت اما از آن پاک نشد. برای آزاد شدن این فضا سطل زباله را خالی کنید."),
    "common.used": ("Used", "استفاده‌شده"),
    "common.yesterday": ("Yesterday", "دیروز"),
    "dashboard.greeting": ("Hello, {name}", "سلام {name}"),
    "dashboard.subtitle": ("Your computer at a glance · {os}", "نگاهی کوتاه به رایانهٔ شما · {os}"),
    "dashboard.smartScan": ("Smart scan", "اسکن هوشمند"),
    "dashboard.smartScanHint": ("Find caches, logs and other junk in one go", "کش‌ها، گزارش‌ها و دیگر فایل‌های اضافه را یک‌جا پیدا کنید"),
    "dashboard.storage": ("Storage", "فضای ذخیره‌سازی"),
    "dashboard.memory": ("Memory", "حافظه"),
    "dashboard.system": ("System", "سیستم"),
    "dashboard.cpu": ("Processor", "پردازنده"),
    "dashboard.uptime": ("Uptime", "زمان روشن بودن"),
    "dashboard.days": ("{d} d {h} h", "{d} روز و {h} ساعت"),
    "dashboard.hours": ("{h} h {m} min", "{h} ساعت و {m} دقیقه"),
    "dashboard.pressure": ("Memory pressure", "فشار حافظه"),
    "dashboard.quickActions": ("Quick actions", "دسترسی سریع"),
    "dashboard.totalFreed": ("Freed so far", "فضای آزادشده تا امروز"),
    "dashboard.lastCleaned": ("Last cleaned {when}", "آخرین پاک‌سازی: {when}"),
    "dashboard.neverCleaned": ("Not cleaned yet", "هنوز پاک‌سازی نشده"),
    "disk.title": ("Disk Analyzer", "تحلیل دیسک"),
    "disk.subtitle": ("See which folders take up your space", "ببینید کدام پوشه‌ها فضای شما را گرفته‌اند"),
    "disk.analyze": ("Analyze", "تحلیل"),
    "disk.clickHint": ("Click a folder to look inside", "برای دیدن محتوا روی پوشه کلیک کنید"),
    "disk.other": ("Other", "سایر"),
    "disk.scanningHint": ("Measuring {root}…", "در حال اندازه‌گیری {root}…"),
    "dupes.title": ("Duplicates", "فایل‌های تکراری"),
    "dupes.subtitle": ("Files with identical content, 1 MB and larger", "فایل‌هایی با محتوای یکسان، از ۱ مگابایت به بالا"),
    "dupes.scanningHint": ("Comparing files…", "در حال مقایسهٔ فایل‌ها…"),
    "dupes.found": ("{groups} groups · {size} wasted", "{groups} گروه · {size} فضای هدررفته"),
    "dupes.copies": ("{count} copies", "{count} نسخه"),
    "dupes.autoSelect": ("Auto select", "انتخاب خودکار"),
    "dupes.keepNewest": ("Keep newest", "نگه‌داشتن جدیدترین"),
    "dupes.keepOldest": ("Keep oldest", "نگه‌داشتن قدیمی‌ترین"),
    "dupes.keepOne": ("Keep at least one copy of every file", "از هر فایل دست‌کم یک نسخه نگه دارید"),
    "junk.title": ("System Junk", "فایل‌های اضافه"),
    "junk.subtitle": ("Caches, logs and leftovers you can safely remove", "کش‌ها، گزارش‌ها و باقی‌مانده‌هایی که می‌توان با خیال راحت پاک کرد"),
    "junk.scanningHint": ("Looking for junk…", "در حال جست‌وجوی فایل‌های اضافه…"),
    "junk.found": ("{size} of junk found", "{size} فایل اضافه پیدا شد"),
    "junk.cleanSelected": ("Clean {size}", "پاک‌سازی {size}"),
    "junk.done": ("{size} cleaned", "{size} پاک شد"),
    "large.title": ("Large Files", "فایل‌های بزرگ"),
    "large.subtitle": ("Find the biggest files in a folder", "بزرگ‌ترین فایل‌های یک پوشه را پیدا کنید"),
    "large.scanningHint": ("Searching {root}…", "در حال جست‌وجوی {root}…"),
    "large.found": ("{count} files · {size}", "{count} فایل · {size}"),
    "large.minSize": ("Minimum size", "حداقل اندازه"),
    "nav.dashboard": ("Dashboard", "داشبورد"),
    "nav.smart": ("Cleanup", "پاک‌سازی"),
    "nav.junk": ("System Junk", "فایل‌های اضافه"),
    "nav.large": ("Large Files", "فایل‌های بزرگ"),
    "nav.duplicates": ("Duplicates", "فایل‌های تکراری"),
    "nav.apps": ("Uninstaller", "حذف برنامه‌ها"),
    "nav.optimize": ("Optimizer", "بهینه‌سازی"),
    "nav.disk": ("Disk Analyzer", "تحلیل دیسک"),
    "nav.settings": ("Settings", "تنظیمات"),
    "nav.about": ("About", "درباره"),
    "optimize.title": ("Optimizer", "بهینه‌سازی"),
    "optimize.subtitle": ("Memory, and what starts with your computer", "حافظه و آنچه همراه رایانهٔ شما اجرا می‌شود"),
    "optimize.memory": ("Memory", "حافظه"),
    "optimize.used": ("Used", "استفاده‌شده"),
    "optimize.wired": ("Wired", "رزرو سیستم"),
    "optimize.compressed": ("Compressed", "فشرده"),
    "optimize.cached": ("Cached", "کش‌شده"),
    "optimize.free": ("Free", "آزاد"),
    "optimize.freeMemory": ("Free up memory", "آزادسازی حافظه"),
    "optimize.freeing": ("Freeing memory…", "در حال آزادسازی حافظه…"),
    "optimize.freed": ("{size} freed", "{size} آزاد شد"),
    "optimize.noChange": ("Memory is already in good shape", "حافظه در وضعیت خوبی است"),
    "optimize.topProcesses": ("Using the most memory", "بیشترین مصرف حافظه"),
    "optimize.startup": ("Startup items", "برنامه‌های آغازین"),
    "optimize.startupHint": ("Programs that start when you log in or when the system starts", "برنامه‌هایی که هنگام ورود یا روشن شدن سیستم اجرا می‌شوند"),
    "optimize.noStartup": ("No startup items", "برنامهٔ آغازینی وجود ندارد"),
    "optimize.requiresAdmin": ("Changing this asks for an administrator password", "تغییر این مورد به گذرواژهٔ مدیر نیاز دارد"),
    "optimize.removeConfirm": ("Remove {name}?", "{name} حذف شود؟"),
    "optimize.linuxNote": ("Linux already gives cached memory back to programs the moment they need it, so there is nothing to free here. To get memory back, close the programs that use the most.",
                           "لینوکس حافظهٔ کش‌شده را همان لحظه که برنامه‌ها نیاز دارند به آن‌ها برمی‌گرداند، پس اینجا چیزی برای آزاد کردن نیست. برای پس گرفتن حافظه، برنامه‌هایی را که بیشترین حافظه را مصرف می‌کنند ببندید."),
    "optimize.dropCaches": ("Drop caches…", "خالی کردن کش…"),
    "optimize.dropCachesTitle": ("Drop every cache of this computer?", "همهٔ کش‌های این رایانه خالی شود؟"),
    "optimize.dropCachesText": ("This empties the file cache of the whole system, not only yours. Every program, and the next scans, will be slower until the cache fills again, and free memory does not really grow: cached memory already counts as available. It only helps to measure how programs start without a cache. It needs an administrator password.",
                                "این کار کش فایل‌های کل سیستم را خالی می‌کند، نه فقط کش شما را. همهٔ برنامه‌ها و اسکن‌های بعدی تا پر شدن دوبارهٔ کش کندتر می‌شوند و حافظهٔ آزاد در واقع بیشتر نمی‌شود، چون حافظهٔ کش‌شده از پیش در دسترس به شمار می‌آید. فقط برای سنجیدن آغاز برنامه‌ها بدون کش به کار می‌آید. به گذرواژهٔ مدیر سیستم نیاز دارد."),
    "optimize.dropCachesConfirm": ("Drop caches", "خالی کردن کش"),
    "optimize.droppingCaches": ("Dropping caches…", "در حال خالی کردن کش…"),
    "optimize.cacheDropped": ("{size} of cache dropped", "{size} از کش خالی شد"),
    "settings.title": ("Settings", "تنظیمات"),
    "settings.appearance": ("Appearance", "ظاهر"),
    "settings.system": ("System", "هماهنگ با سیستم"),
    "settings.light": ("Light", "روشن"),
    "settings.dark": ("Dark", "تیره"),
    "settings.language": ("Language", "زبان"),
    "settings.english": ("English", "English"),
    "settings.persian": ("فارسی", "فارسی"),
    "settings.deletion": ("Deleting", "حذف"),
    "settings.toTrash": ("Move to Trash first", "اول به سطل زباله منتقل شود"),
    "settings.toTrashHint": ("Items pass through the Trash and are then removed from it", "موارد از سطل زباله عبور می‌کنند و سپس از آن پاک می‌شوند"),
    "settings.permanent": ("Delete permanently", "حذف دائمی"),
    "settings.confirmDeletes": ("Ask before deleting", "پیش از حذف سؤال شود"),
    "settings.largeMin": ("Large file threshold", "آستانهٔ فایل بزرگ"),
    "settings.resetStats": ("Reset statistics", "بازنشانی آمار"),
    "settings.reducedMotion": ("Reduce motion", "کاهش حرکت"),
    "settings.reducedMotionHint": ("Background lights, pulses and spinners stay still", "نورهای پس‌زمینه، تپش‌ها و چرخنده‌ها ثابت می‌مانند"),
    "update.available": ("Version {version} is available", "نسخهٔ {version} منتشر شده است"),
    "update.size": ("Download size {size}", "حجم دریافت {size}"),
    "update.changelog": ("What's new", "تازه‌ها"),
    "update.download": ("Download", "دریافت"),
    "update.mandatory": ("This update is required to keep using Velarin.", "برای ادامهٔ استفاده از ولارین، نصب این به‌روزرسانی لازم است."),
}

JUNK = {
    "userCache": (("User caches", "کش‌های کاربر"), ("~/Library/Caches", "~/Library/Caches"), ("~/.cache", "~/.cache")),
    "userLogs": (("Logs", "گزارش‌ها"), ("App and system logs", "گزارش‌های برنامه‌ها و سیستم"), ("/var/log", "/var/log")),
    "systemCache": (("System caches", "کش‌های سیستم"), ("Caches the system keeps for you", "کش‌هایی که سیستم برای شما نگه می‌دارد"),
                    ("Downloaded packages in /var/cache/apt", "بسته‌های دریافت‌شده در /var/cache/apt")),
    "temp": (("Temporary files", "فایل‌های موقت"), ("Left behind by apps", "به‌جامانده از برنامه‌ها"), ("/tmp and /var/tmp", "/tmp و /var/tmp")),
    "trash": (("Trash", "سطل زباله"), ("Items waiting in the Trash", "مواردی که در سطل زباله مانده‌اند"), ("Items waiting in the Trash", "مواردی که در سطل زباله مانده‌اند")),
    "developer": (("Developer caches", "کش‌های برنامه‌نویسی"), ("Xcode, npm, Gradle, CocoaPods and more", "Xcode، npm، Gradle، CocoaPods و بیشتر"),
                  ("npm, Gradle, pip, Go, Cargo and more", "npm، Gradle، pip، Go، Cargo و بیشتر")),
    "browsers": (("Browser caches", "کش مرورگرها"), ("Chrome, Safari, Firefox, Edge and more", "Chrome، Safari، Firefox، Edge و بیشتر"),
                 ("Chrome, Chromium, Firefox, Edge and more", "Chrome، Chromium، Firefox، Edge و بیشتر")),
    "crashReports": (("Crash reports", "گزارش‌های خرابی"), ("Diagnostic reports of crashed apps", "گزارش‌های عیب‌یابی برنامه‌های ازکارافتاده"),
                     ("Crash dumps in /var/crash", "گزارش‌های خرابی در /var/crash")),
    "savedState": (("Saved app state", "وضعیت ذخیره‌شدهٔ برنامه‌ها"), ("Window state apps restore on launch", "وضعیت پنجره‌ها که برنامه‌ها هنگام اجرا بازمی‌گردانند"),
                   ("Not kept on this system", "در این سیستم نگه‌داری نمی‌شود")),
    "mail": (("Mail attachments", "پیوست‌های ایمیل"), ("Downloaded Mail attachments", "پیوست‌های دریافت‌شدهٔ Mail"), ("Not kept on this system", "در این سیستم نگه‌داری نمی‌شود")),
    "iosBackups": (("Device backups", "پشتیبان‌های دستگاه"), ("Old iPhone and iPad backups", "پشتیبان‌های قدیمی iPhone و iPad"), ("Not kept on this system", "در این سیستم نگه‌داری نمی‌شود")),
    "localization": (("Language files", "فایل‌های زبان"), ("Translations of apps into languages you do not use", "ترجمهٔ برنامه‌ها به زبان‌هایی که استفاده نمی‌کنید"),
                     ("Not kept on this system", "در این سیستم نگه‌داری نمی‌شود")),
}
for cid, ((en, fa), (hen, hfa), (len_, lfa)) in JUNK.items():
    T[f"junk.cat.{cid}"] = (en, fa)
    T[f"junk.catHint.{cid}"] = (hen, hfa)
    T[f"junk.catHintLinux.{cid}"] = (len_, lfa)

for fid, en, fa in [("all", "All", "همه"), ("video", "Videos", "ویدیوها"), ("image", "Images", "تصاویر"), ("archive", "Archives", "فایل‌های فشرده"),
                    ("disk", "Disk images", "ایمیج‌های دیسک"), ("doc", "Documents", "اسناد"), ("other", "Other", "سایر")]:
    T[f"large.filters.{fid}"] = (en, fa)
for kind, en, fa in [("userAgent", "User agent", "عامل کاربر"), ("globalAgent", "Agent for all users", "عامل همهٔ کاربران"),
                     ("daemon", "System daemon", "سرویس سیستم"), ("loginItem", "Login item", "برنامهٔ ورود")]:
    T[f"optimize.kinds.{kind}"] = (en, fa)
# The same kinds as this system has them: autostart entries and systemd units.
for kind, en, fa in [("userAgent", "User service", "سرویس کاربر"), ("globalAgent", "Autostart for all users", "اجرای خودکار برای همهٔ کاربران"),
                     ("daemon", "System service", "سرویس سیستم"), ("loginItem", "Autostart entry", "اجرای خودکار هنگام ورود")]:
    T[f"optimize.kindsLinux.{kind}"] = (en, fa)

T.update({
    "common.deleteCancelled": ("Deletion cancelled: {removed} removed, {left} not removed", "حذف لغو شد: {removed} مورد حذف شد، {left} مورد حذف نشد"),
    "disk.incomplete": ("Some folders inside could not be read", "برخی پوشه‌های درون آن خوانده نشد"),
    "dupes.keepIn": ("Keep copies in…", "نگه‌داشتن نسخه‌های پوشهٔ…"),
    "dupes.keepInHint": ("Choose a folder: every copy inside it stays and the copies elsewhere are selected. A group with no copy in that folder, or only copies in it, is left as it is.", "پوشه‌ای را انتخاب کنید: همهٔ نسخه‌های درون آن می‌مانند و نسخه‌های جاهای دیگر انتخاب می‌شوند. گروهی که نسخه‌ای در آن پوشه ندارد، یا همهٔ نسخه‌هایش در آن است، دست‌نخورده می‌ماند."),
    "dupes.keepInNone": ("No group has a copy in {folder}; nothing is selected.", "هیچ گروهی نسخه‌ای در {folder} ندارد؛ چیزی انتخاب نشد."),
    "dupes.keepTimeHint": ("Goes by the modification time, to the fraction of a second. Of copies changed at the same moment, the one with the shortest path stays, then the first in alphabetical order.", "بر پایهٔ زمان تغییر محتوا، تا کسری از ثانیه. از نسخه‌هایی که در یک لحظه تغییر کرده‌اند، آنکه مسیر کوتاه‌تری دارد می‌ماند و پس از آن، نخستین به ترتیب الفبا."),
    "large.foundOf": ("{shown} of {count} files · {size}", "{shown} از {count} فایل · {size}"),
    "large.hiddenSkipped": ("{count} hidden folders were not searched", "{count} پوشهٔ پنهان جست‌وجو نشد"),
    "large.includeHidden": ("Hidden folders too", "پوشه‌های پنهان هم"),
    "large.onDisk": ("{size} on disk", "{size} روی دیسک"),
    "scan.hide": ("Hide", "پنهان کن"),
    "scan.more": ("and {count} more", "و {count} پوشهٔ دیگر"),
    "scan.notAFolder": ("{path} is not a folder.", "{path} پوشه نیست."),
    "scan.notFound": ("The folder {path} does not exist.", "پوشهٔ {path} وجود ندارد."),
    "scan.permissionDenied": ("Velarin is not allowed to open {path}.", "ولارین اجازهٔ باز کردن {path} را ندارد."),
    "scan.showWhich": ("Show which", "نشان بده کدام"),
    "scan.unreadable": ("{count} folders could not be read", "{count} پوشه خوانده نشد"),
    "scan.unreadableRoot": ("{path} could not be read.", "{path} خوانده نشد."),
})

# Texts counted in plural forms, below their key as "one" and "other" (the app's trCount picks one):
# English tells one thing from many; Persian keeps the noun singular after a number, "other" only.
PLURAL = {
    "apps.count": ("{count} app · {size}", "{count} apps · {size}"),
    "apps.uninstallConfirmBody": ("{count} item, {size} in all, will be removed.", "{count} items, {size} in all, will be removed."),
    "common.daysAgo": ("{count} day ago", "{count} days ago"),
    "common.deleteConfirmTitle": ("Delete {count} item?", "Delete {count} items?"),
    "common.failedCount": ("{count} item could not be removed", "{count} items could not be removed"),
    "common.files": ("{count} file", "{count} files"),
    "common.items": ("{count} item", "{count} items"),
    "common.trashLeftBody": ("{count} item ({size}) reached the Trash but could not be removed from it. Empty the Trash to free that space.",
                             "{count} items ({size}) reached the Trash but could not be removed from it. Empty the Trash to free that space."),
    "dupes.copies": ("{count} copy", "{count} copies"),
    "dupes.found": ("{count} group · {size} wasted", "{count} groups · {size} wasted"),
    "large.found": ("{count} file · {size}", "{count} files · {size}"),
    "large.foundOf": ("{shown} of {count} file · {size}", "{shown} of {count} files · {size}"),
    "large.hiddenSkipped": ("{count} hidden folder was not searched", "{count} hidden folders were not searched"),
    "scan.unreadable": ("{count} folder could not be read", "{count} folders could not be read"),
}
for key, (one, other) in PLURAL.items():
    T[key] = ({"one": one, "other": other}, {"other": T[key][1].replace("{groups}", "{count}")})


def persian(text):
    # A middle dot beside Persian digits reads as the digit zero: Persian separates facts with its comma.
    return text.replace(" · ", "، ")


def nested(index):
    out = {}
    for key in sorted(T):
        node = out
        *parents, leaf = key.split(".")
        for p in parents:
            node = node.setdefault(p, {})
        value = T[key][index]
        if index == 1:
            value = {form: persian(text) for form, text in value.items()} if isinstance(value, dict) else persian(value)
        node[leaf] = value
    return out


root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "translations")
for index, lang in enumerate(["en", "fa"]):
    with open(os.path.join(root, f"{lang}.json"), "w", encoding="utf-8") as f:
        json.dump(nested(index), f, ensure_ascii=False, indent=2)
        f.write("\n")
