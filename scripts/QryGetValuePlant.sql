// Stock positions per plant: RawPlant is rebuilt with one row for every plant and
// every active raw material, holding the pounds in stock, designated and on hold at
// that plant (each roll in whole pounds) and the quantity still open on the plant's
// stock purchase orders.
DECLARE SStartDate DATE;
SET SStartDate = (SELECT DISTINCT RawStart FROM "System");

// Filled by position: Plant, RawDesc, the eight quantities, Id.
TRY
  DELETE FROM RawPlant;
  INSERT INTO RawPlant
    SELECT DISTINCT p.Plant, r."Desc", 0, 0, 0, 0, 0, 0, 0, 0, p.ID
      FROM Raw r INNER JOIN Plant p ON 1 = 1
      WHERE r.Inactive <> True;
CATCH ALL END TRY;

TRY
  UPDATE RawPlant SET InStock = (
      SELECT SUM(ROUND(r.LbsAvailable, 0)) FROM OrderRolls r
        WHERE r.RawDesc = RawPlant.RawDesc AND r.Plant = RawPlant.Plant
          AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate);
CATCH ALL END TRY;

TRY
  UPDATE RawPlant SET Designated = (
      SELECT SUM(ROUND(r.LbsAvailable, 0)) FROM OrderRolls r
        WHERE r.RawDesc = RawPlant.RawDesc AND r.Plant = RawPlant.Plant
          AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate AND r."Order" > 0);
CATCH ALL END TRY;

// Lines received beyond their quantity are left out here (they do not subtract).
TRY
  UPDATE RawPlant SET OpenPo = (
      SELECT SUM(t.Quantity - t.Package)
        FROM PoTran t INNER JOIN PoHead h ON h.PO = t.PO
        WHERE t.ItemNo = RawPlant.RawDesc AND h.Plant = RawPlant.Plant
          AND h."Date" >= SStartDate AND t.Quantity - t.Package > 0
          AND (h."Order" = 0 OR h."Order" IS NULL)
          AND (h.Tag = False OR h.Tag IS NULL)
          AND (h.Canceled = False OR h.Canceled IS NULL));
CATCH ALL END TRY;

TRY
  UPDATE RawPlant SET OnHold = (
      SELECT SUM(ROUND(r.LbsAvailable, 0)) FROM OrderRolls r
        WHERE r.RawDesc = RawPlant.RawDesc AND r.Plant = RawPlant.Plant
          AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate AND r.Hold = True);
CATCH ALL END TRY;

UPDATE RawPlant SET OpenOrders = 0 WHERE OpenOrders IS NULL;
UPDATE RawPlant SET Designated = 0 WHERE Designated IS NULL;
UPDATE RawPlant SET OpenPo = 0 WHERE OpenPo IS NULL;
UPDATE RawPlant SET InStock = 0 WHERE InStock IS NULL;
UPDATE RawPlant SET OnHold = 0 WHERE OnHold IS NULL;
