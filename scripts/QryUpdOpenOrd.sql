Declare SelCode Integer;
Set SelCode = 1;

select
sum
(  iif("quantity"-"TotPRoduct" <0,0,( ("TotalPrice"/"Quantity")) * (quantity-"TotPRoduct") )  
  + iif( "InStock" <0 , 0,("InStock") * ("TotalPrice"/"Quantity") ) 
- iif( "Billed"-"shipped" <0,0, ("TotalPrice"/"Quantity" *  ("Billed"-"shipped")))
) as OpenOrd

from "Order"
where "Commpaid" <> True  and "TotalPrice" <> 0 and "Quantity" <> 0 and "Code" = selcode